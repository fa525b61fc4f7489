import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { backend, ok } from '@/test/backend';
import { renderPage } from '@/test/pageRender';
import { forgetCommunityId } from '@/features/community/api';
import CommunityDashboardPage from '@/features/community/CommunityDashboardPage';
import CommunityMembersPage from '@/features/community/CommunityMembersPage';
import CommunitySettingsPage from '@/features/community/CommunitySettingsPage';
import { buttonOf, cellsOf, dialog, rowOf } from '@/features/community/testUtils';

// One community and one member, both from 18:30 UTC: 02:30 of the next day in Beijing.

const T = { timeout: 60_000 };
const AT = '2024-03-04T18:30:00Z';
const COMMUNITY = { id: 101, name: '东湖花园', description: '', memberCount: 23, servicePointCount: 3, createdAt: AT };
const MEMBER = { id: 5001, nickname: '王阿姨', phone: '13912340001', role: 'member', status: 'active', joinedAt: AT };

const textOf = (node: Element | null | undefined) => node?.textContent ?? null;

describe.each([
  ['UTC', 0],
  ['Asia/Shanghai', -480],
])('the community pages on a machine in %s', T, (zone, offset) => {
  beforeEach(() => {
    vi.stubEnv('TZ', zone);
    // The zone must really have changed, or both runs would test the same machine.
    expect(new Date(AT).getTimezoneOffset()).toBe(offset);
    // The signed-in manager's community, resolved afresh for each test.
    forgetCommunityId();
    backend.on('GET /api/v3/auth/my-roles', ok({ communityId: 101 }));
    backend.on(
      'GET /api/v3/communities/101/dashboard',
      ok({ community: COMMUNITY, recentMembers: [MEMBER], pendingReviewCount: 0 }),
    );
    backend.on('GET /api/v3/communities/101/members', ok({ list: [MEMBER], total: 1 }));
    backend.on('GET /api/v3/communities/101', ok(COMMUNITY));
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it("show the community's createdAt as one day", async () => {
    const dashboard = renderPage(<CommunityDashboardPage />);
    const info = (await screen.findByText('小区信息')).closest('.ant-card');
    expect(textOf(info)).toContain('创建时间2024-03-05');
    dashboard.unmount();

    renderPage(<CommunitySettingsPage />);
    const overview = (await screen.findByText('社区信息概览')).closest('.ant-card');
    expect(textOf(overview)).toContain('创建时间：2024-03-05');
  });

  it("show the member's joinedAt as one day, in the list, the table and the detail dialog", async () => {
    const dashboard = renderPage(<CommunityDashboardPage />);
    const recent = await screen.findByRole('list', { name: '最近入驻成员' });
    expect(textOf(recent.querySelector('li'))).toContain('入驻时间：2024-03-05');
    dashboard.unmount();

    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    expect(cellsOf(rowOf('王阿姨'))[3]).toBe('2024-03-05');
    fireEvent.click(buttonOf(rowOf('王阿姨'), '查看详情') as HTMLButtonElement);
    await waitFor(() => expect(textOf(dialog())).toContain('入驻时间：2024-03-05 02:30:00'));
  });
});
