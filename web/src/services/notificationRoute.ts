// Where an alert leads: the route path of its target.
import { isGiven, segment } from '@/api/path';

export interface NotificationTargetFields {
  sceneKey?: string | null;
  targetKind?: string | null;
  targetId?: string | number | null;
  type?: string | null;
}

const SCENE_PREFIXES: [string[], string][] = [
  [['station_ledger'], '/station-ledger'],
  [['onboarding'], '/station-settings/onboarding'],
  [['profit_sharing'], '/station-settings/profit-sharing'],
  [['demand'], '/review/demand'],
  [['identity'], '/review/identity'],
];

const LATER_SCENE_PREFIXES: [string[], string][] = [
  [['community_notice'], '/community/dashboard'],
  [['role_application', 'station_cooperation', 'ad_'], '/notifications'],
  [['batch_proof'], '/finance'],
  [['promotion'], '/promotion'],
  [['invite', 'reward', 'referral'], '/invite'],
];

// An id from the network joins a route path only as one encoded segment.
const withId = (base: string, id: string | number | null) => `${base}/${segment(id ?? '')}`;

function byPrefix(scene: string, rows: [string[], string][]): string | null {
  for (const [prefixes, path] of rows) {
    if (prefixes.some((p) => scene.startsWith(p))) return path;
  }
  return null;
}

export function resolveNotificationRoute(target: NotificationTargetFields): string {
  const scene = typeof target.sceneKey === 'string' ? target.sceneKey.toLowerCase() : '';
  const { targetKind: kind, type } = target;
  // Only a text or a number can be an id; anything else counts as none.
  const id = typeof target.targetId === 'string' || typeof target.targetId === 'number' ? target.targetId : null;
  const hasId = isGiven(id);

  const early = byPrefix(scene, SCENE_PREFIXES);
  if (early) return early;
  if (scene === 'review' || scene.startsWith('review_')) return '/review';
  const later = byPrefix(scene, LATER_SCENE_PREFIXES);
  if (later) return later;

  if (kind === 'chat' || scene.includes('chat')) return hasId ? withId('/chat', id) : '/chat';
  if (kind === 'entrust' && hasId) return withId('/entrust', id);
  if ((kind === 'consignment_detail' && hasId) || kind === 'station_idle_verify' || (kind === 'publication' && hasId)) {
    return '/idle';
  }
  if ((kind === 'offer' || kind === 'bundle') && hasId) return '/proxy-purchase';
  if ((kind === 'batch' || kind === 'purchase_batch') && hasId) return withId('/batch', id);
  if (scene.includes('batch') && hasId) return withId('/batch', id);
  if (type === 'income' || type === 'fee_change') return '/finance';
  if (type === 'audit') return '/review';
  if (type === 'role_changed' || type === 'notification' || !hasId) return '/notifications';
  if (kind === 'order') return withId('/orders', id);
  return '/notifications';
}
