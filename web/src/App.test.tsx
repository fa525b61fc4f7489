import { afterEach, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import App from '@/App';
import { installFakeHost, type Answer, type FakeHost } from '@/test/fakeHost';

let host: FakeHost | undefined;
afterEach(() => host?.close());

it.each<[string, Answer, string, string]>([
  ['the version', { value: '6.1.68' }, 'app-version', '6.1.68'],
  ['the failure text', { error: 'Command get_app_version not found' }, 'app-version-error', 'Command get_app_version not found'],
])('shows %s answered by the host', async (_name, answer, testId, text) => {
  host = installFakeHost();
  host.on('get_app_version', () => answer);
  render(<App />);
  expect(await screen.findByTestId(testId)).toHaveTextContent(text);
  // Not a Mac: nothing but the version is asked for.
  expect(host.requests.map((r) => r.cmd)).toEqual(['get_app_version']);
});
