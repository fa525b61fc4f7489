import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { backend, type Outcome } from '@/test/backend';
import { installFakeHost, type Answer, type FakeHost } from '@/test/fakeHost';

const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { apiBaseUrl } = await import('@/api/client');
const { default: HealthCheckGate } = await import('@/layout/HealthCheckGate');

let host: FakeHost;
beforeEach(() => {
  useAuthStore.setState(initialAuthState);
  host = installFakeHost();
  host.on('clear_cache', () => ({ value: null }));
});
afterEach(() => host.close());

const ORDERS_OK: Outcome = { status: 200, body: { code: 0, data: { list: [], total: 0 } } };
const VERSION_OK: Answer = { value: '6.1.68' };

function renderGate(onNeedLogin = vi.fn()) {
  render(
    <HealthCheckGate onNeedLogin={onNeedLogin}>
      <p>the workbench</p>
    </HealthCheckGate>,
  );
  return onNeedLogin;
}

function rowStates() {
  return within(screen.getByRole('list', { name: '自检项目' }))
    .getAllByRole('listitem')
    .map((row) => row.textContent);
}

describe('HealthCheckGate', () => {
  it('shows the workbench once token, API and host all pass; the API probe asks for one order', async () => {
    useAuthStore.setState({ loading: false, token: 'tok', isLoggedIn: true });
    backend.answer(ORDERS_OK);
    host.on('get_app_version', () => VERSION_OK);
    const onNeedLogin = renderGate();
    expect(await screen.findByText('the workbench')).toBeInTheDocument();
    expect(backend.requests.map((r) => r.url)).toEqual([`${apiBaseUrl}/api/v3/orders?pageSize=1`]);
    expect(onNeedLogin).not.toHaveBeenCalled();
  });

  it('keeps every item pending while the session restore runs, and asks nothing', () => {
    useAuthStore.setState({ loading: true });
    renderGate();
    expect(screen.getByRole('heading', { name: '健康自检' })).toBeInTheDocument();
    expect(rowStates()).toEqual(['Token 可用性等待中', '功能 API 可用性等待中', 'IPC 通信等待中']);
    expect(backend.requests).toEqual([]);
    expect(host.requests).toEqual([]);
    expect(screen.queryByRole('button', { name: '重试' })).not.toBeInTheDocument();
  });

  it.each<[string, Outcome, Answer, string[], string]>([
    [
      'the API answers an error with a message',
      { status: 400, body: { code: 40001, msg: '服务维护中' } },
      VERSION_OK,
      ['Token 可用性通过', '功能 API 可用性失败', 'IPC 通信通过'],
      '功能 API 不可用：服务维护中',
    ],
    [
      'the API answers 404 without a body',
      { status: 404 },
      VERSION_OK,
      ['Token 可用性通过', '功能 API 可用性失败', 'IPC 通信通过'],
      '功能 API 不可用：请求失败 (404)',
    ],
    [
      'the host refuses get_app_version',
      ORDERS_OK,
      { error: 'Command get_app_version not found' },
      ['Token 可用性通过', '功能 API 可用性通过', 'IPC 通信失败'],
      'IPC 通信失败：Command get_app_version not found',
    ],
    [
      'both fail: the first failure is the one shown',
      { status: 501 },
      { error: 'bridge down' },
      ['Token 可用性通过', '功能 API 可用性失败', 'IPC 通信失败'],
      '功能 API 不可用：请求失败 (501)',
    ],
  ])('stays on the self-check screen when %s', async (_name, orders, version, rows, detail) => {
    useAuthStore.setState({ loading: false, token: 'tok', isLoggedIn: true });
    backend.answer(orders);
    host.on('get_app_version', () => version);
    const onNeedLogin = renderGate();
    expect(await screen.findByText(detail)).toBeInTheDocument();
    // The checks run side by side: the failure shown first need not be the last row to settle.
    await waitFor(() => expect(rowStates()).toEqual(rows));
    expect(screen.getByRole('button', { name: '重试' })).toBeInTheDocument();
    expect(screen.queryByText('the workbench')).not.toBeInTheDocument();
    expect(onNeedLogin).not.toHaveBeenCalled();
    expect(host.requests.map((r) => r.cmd)).not.toContain('clear_cache');
  });

  it('"重试" runs the checks again and lets the workbench through', async () => {
    useAuthStore.setState({ loading: false, token: 'tok', isLoggedIn: true });
    backend.answer({ status: 400, body: { msg: '服务维护中' } }, ORDERS_OK);
    host.on('get_app_version', () => VERSION_OK);
    renderGate();
    await userEvent.click(await screen.findByRole('button', { name: '重试' }));
    expect(await screen.findByText('the workbench')).toBeInTheDocument();
    expect(backend.requests).toHaveLength(2);
  });

  it.each([
    ['no token stored: the logout clears the host copy', false, ['clear_cache']],
    // A start without network kept the stored token for the next start.
    ['the restore failed without a rejection: the host copy stays', true, []],
  ])('asks for login once when %s', async (_name, storedTokenKept, commands) => {
    useAuthStore.setState({ loading: false, token: null, storedTokenKept });
    const onNeedLogin = renderGate();
    await waitFor(() => expect(onNeedLogin).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(useAuthStore.getState().storedTokenKept).toBe(storedTokenKept));
    expect(host.requests.map((r) => r.cmd)).toEqual(commands);
    expect(screen.queryByRole('heading', { name: '健康自检' })).not.toBeInTheDocument();
    expect(screen.queryByText('the workbench')).not.toBeInTheDocument();
    expect(backend.requests).toEqual([]);
  });

  it('runs again when the restore finishes', async () => {
    useAuthStore.setState({ loading: true });
    renderGate();
    expect(rowStates()[0]).toBe('Token 可用性等待中');
    backend.answer(ORDERS_OK);
    host.on('get_app_version', () => VERSION_OK);
    useAuthStore.setState({ loading: false, token: 'tok', isLoggedIn: true });
    expect(await screen.findByText('the workbench')).toBeInTheDocument();
  });
});
