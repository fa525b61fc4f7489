// Endpoints of the configuration centre, the rule forms, the feature flags and the audit log.
import { apiGet, apiPost, apiPut } from '@/api/client';
import { readId, readList, readNumber, readRecord, readText, type Fields } from '@/shared/read';

export interface ConfigEditorState {
  /** The published version's label; some back ends send it as a number. */
  currentVersion?: string | number;
  lastSavedAt?: string;
  draftJson?: string;
}

export interface ConfigVersion {
  versionId: string | number;
  version: string;
  summary?: string;
  publishedAt?: string;
  publishedBy?: string;
}

export type RuleRecord = Record<string, unknown>;
/** The switches by key: the page shows those that are `true` as on, and every key goes back as it came. */
export type CommerceFeatureFlags = Record<string, unknown>;

export interface AuditLogEntry {
  id: string | number;
  operatorName?: string;
  action?: string;
  target?: string;
  detailJson?: string | null;
  ipAddress?: string;
  createdAt?: string;
}

/**
 * The editor state as it enters: a field of the wrong type is missing, so a label that is an
 * object shows nothing rather than breaking the page; an answer that is no object holds nothing.
 */
export function readConfigEditor(answer: unknown): ConfigEditorState {
  const state = readRecord(answer) ?? {};
  return {
    currentVersion: readText(state.currentVersion) ?? readNumber(state.currentVersion),
    lastSavedAt: readText(state.lastSavedAt),
    draftJson: readText(state.draftJson),
  };
}

export const fetchConfigEditor = async () => readConfigEditor(await apiGet('/api/v3/admin/config-center/editor'));

export const saveConfigDraft = (json: string) => apiPost('/api/v3/admin/config-center/draft', { json });

// The back end publishes the draft it holds.
export const publishConfig = () => apiPost('/api/v3/admin/config-center/publish');

// The lists as they enter: a row is keyed by its id, so one without an id is left out; a field
// of the wrong type is missing.
export function readConfigHistory(answer: unknown): ConfigVersion[] {
  return readList(readRecord(answer)?.versions, (v: Fields) => {
    const versionId = readId(v.versionId);
    if (versionId === undefined) return undefined;
    return {
      versionId,
      version: readText(v.version) ?? '',
      summary: readText(v.summary),
      publishedAt: readText(v.publishedAt),
      publishedBy: readText(v.publishedBy),
    };
  });
}

export function readAuditLogs(answer: unknown): AuditLogEntry[] {
  return readList(readRecord(answer)?.entries, (e: Fields) => {
    const id = readId(e.id);
    if (id === undefined) return undefined;
    return {
      id,
      operatorName: readText(e.operatorName),
      action: readText(e.action),
      target: readText(e.target),
      detailJson: readText(e.detailJson),
      ipAddress: readText(e.ipAddress),
      createdAt: readText(e.createdAt),
    };
  });
}

export const fetchConfigHistory = async () => readConfigHistory(await apiGet('/api/v3/admin/config-center/history'));

export const rollbackConfig = (versionId: ConfigVersion['versionId']) =>
  apiPost('/api/v3/admin/config-center/rollback', { versionId });

/** A document of the back end's own keys; an answer that is no object holds none. */
export const readRuleRecord = (answer: unknown): RuleRecord => readRecord(answer) ?? {};

export const fetchFinanceRules = async () => readRuleRecord(await apiGet('/api/v3/admin/finance-rules'));
export const saveFinanceRules = (rules: RuleRecord) => apiPost('/api/v3/admin/finance-rules', rules);

export const fetchCommerceFeatureFlags = async (): Promise<CommerceFeatureFlags> =>
  readRuleRecord(await apiGet('/api/v3/admin/commerce-feature-flags'));
export const saveCommerceFeatureFlags = (flags: CommerceFeatureFlags) =>
  apiPost('/api/v3/admin/commerce-feature-flags', flags);

export const fetchPlatformRules = async () => readRuleRecord(await apiGet('/api/v3/admin/platform-rules'));
export const savePlatformQuota = (rules: RuleRecord) => apiPut('/api/v3/admin/platform-rules/quota', rules);

export const fetchGlobalConfig = async () => readRuleRecord(await apiGet('/api/v3/admin/global-config'));
export const saveGlobalConfig = (config: RuleRecord) => apiPut('/api/v3/admin/global-config', config);

export const AUDIT_LOG_LIMIT = 50;

export const fetchAuditLogs = async () =>
  readAuditLogs(await apiGet('/api/v3/admin/audit-logs', { limit: AUDIT_LOG_LIMIT }));
