import { describe, expect, it } from 'vitest';
import type { RoleId } from '@/api/auth';
import { availableViews, effectiveView, initialView } from '@/layout/roleView';

const T = { timeout: 20_000 };
const holding =
  (...roles: RoleId[]) =>
  (role: RoleId) =>
    roles.includes(role);

describe('the view the user is in', () => {
  it.each([
    ['none', [], []],
    ['admin only', ['platform_admin'], ['platform_admin']],
    // Table order, not the order the roles were granted in.
    ['admin and station', ['platform_admin', 'station_master'], ['station_master', 'platform_admin']],
    ['community and region', ['region_operator', 'community_manager'], ['community_manager', 'region_operator']],
  ] as [string, RoleId[], RoleId[]][])('available with %s', T, (_name, roles, views) => {
    expect(availableViews(holding(...roles)).map((v) => v.role)).toEqual(views);
  });

  it.each([
    ['a stored view still held', 'platform_admin', ['station_master', 'platform_admin'], 'platform_admin'],
    ['nothing stored', null, ['station_master', 'platform_admin'], 'station_master'],
    ['a stored view no longer held', 'region_operator', ['community_manager', 'platform_admin'], 'community_manager'],
    ['a stored value that is no role', 'nonsense', ['platform_admin'], 'platform_admin'],
    ['no views at all', 'platform_admin', [], 'station_master'],
  ] as [string, string | null, RoleId[], RoleId][])('first chosen view with %s', T, (_name, stored, roles, view) => {
    expect(initialView(stored, availableViews(holding(...roles)))).toBe(view);
  });

  it.each([
    ['the chosen view while held', 'platform_admin', ['station_master', 'platform_admin'], 'platform_admin'],
    ['the first view once the chosen one is gone', 'platform_admin', ['region_operator'], 'region_operator'],
    ['the station view without any', 'platform_admin', [], 'station_master'],
  ] as [string, RoleId, RoleId[], RoleId][])('effective view is %s', T, (_name, chosen, roles, view) => {
    expect(effectiveView(chosen, availableViews(holding(...roles)))).toBe(view);
  });
});
