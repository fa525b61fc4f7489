// Which role view the user is in: the views the roles allow, the one chosen last (kept in local
// storage across sessions) and the one shown.
import { useMemo, useState } from 'react';
import type { RoleId } from '@/api/auth';
import { roleViews, type RoleView } from '@/layout/navigation';
import { useAuthStore } from '@/stores/useAuthStore';

/** Local-storage key of the chosen view (the role id as plain text). */
export const NAV_VIEW_KEY = 'qm.nav.view';

const FALLBACK_VIEW: RoleId = 'station_master';

export function availableViews(hasRole: (role: RoleId) => boolean): RoleView[] {
  return roleViews.filter((view) => hasRole(view.role));
}

function isAvailable(role: string | null | undefined, available: readonly RoleView[]): role is RoleId {
  return available.some((view) => view.role === role);
}

/** First value of the chosen view: the stored role if the user still holds it. */
export function initialView(stored: string | null, available: readonly RoleView[]): RoleId {
  if (isAvailable(stored, available)) return stored;
  return available[0]?.role ?? FALLBACK_VIEW;
}

/** The view actually shown: the chosen one while available. */
export function effectiveView(chosen: RoleId, available: readonly RoleView[]): RoleId {
  if (isAvailable(chosen, available)) return chosen;
  return available[0]?.role ?? FALLBACK_VIEW;
}

function readStoredView(): string | null {
  try {
    return localStorage.getItem(NAV_VIEW_KEY);
  } catch {
    return null;
  }
}

function storeView(role: RoleId): void {
  try {
    localStorage.setItem(NAV_VIEW_KEY, role);
  } catch {
    // Without storage the choice lasts until the layout unmounts.
  }
}

export interface RoleViewChoice {
  /** The views the user's roles allow, in the table's order. */
  available: RoleView[];
  /** The view shown. */
  view: RoleId;
  /** Chooses the view of a role and remembers it; the view, or undefined when it is not available. */
  choose: (role: string) => RoleView | undefined;
}

/**
 * The view the user is in, for the layout that shows it. The choice is read from storage when
 * the layout mounts and lasts while it stays mounted, that is for one session.
 */
export function useRoleView(): RoleViewChoice {
  const hasRole = useAuthStore((s) => s.hasRole);
  // hasRole reads the roles; selecting them re-renders the layout when they change.
  const roles = useAuthStore((s) => s.roles);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- hasRole stays the same function while the roles it reads change
  const available = useMemo(() => availableViews(hasRole), [hasRole, roles]);
  const [chosen, setChosen] = useState<RoleId>(() => initialView(readStoredView(), available));
  const choose = (role: string) => {
    const target = available.find((candidate) => candidate.role === role);
    if (!target) return undefined;
    setChosen(target.role);
    storeView(target.role);
    return target;
  };
  return { available, view: effectiveView(chosen, available), choose };
}
