// Endpoints of the configuration centre, the rule forms, the feature flags and the audit log.
import { apiGet, apiPost, apiPut } from '@/api/client';

export interface ConfigEditorState {
  currentVersion?: string;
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
export type CommerceFeatureFlags = Record<string, boolean>;

export interface AuditLogEntry {
  id: string | number;
  operatorName?: string;
  action?: string;
  target?: string;
  detailJson?: string | null;
  ipAddress?: string;
  createdAt?: string;
}

export const fetchConfigEditor = () => apiGet<ConfigEditorState>('/api/v3/admin/config-center/editor');

export const saveConfigDraft = (json: string) => apiPost('/api/v3/admin/config-center/draft', { json });

// The back end publishes the draft it holds.
export const publishConfig = () => apiPost('/api/v3/admin/config-center/publish');

export const fetchConfigHistory = async () =>
  (await apiGet<{ versions?: ConfigVersion[] }>('/api/v3/admin/config-center/history')).versions ?? [];

export const rollbackConfig = (versionId: ConfigVersion['versionId']) =>
  apiPost('/api/v3/admin/config-center/rollback', { versionId });

export const fetchFinanceRules = () => apiGet<RuleRecord>('/api/v3/admin/finance-rules');
export const saveFinanceRules = (rules: RuleRecord) => apiPost('/api/v3/admin/finance-rules', rules);

export const fetchCommerceFeatureFlags = () => apiGet<CommerceFeatureFlags>('/api/v3/admin/commerce-feature-flags');
export const saveCommerceFeatureFlags = (flags: CommerceFeatureFlags) =>
  apiPost('/api/v3/admin/commerce-feature-flags', flags);

export const fetchPlatformRules = () => apiGet<RuleRecord>('/api/v3/admin/platform-rules');
export const savePlatformQuota = (rules: RuleRecord) => apiPut('/api/v3/admin/platform-rules/quota', rules);

export const fetchGlobalConfig = () => apiGet<RuleRecord>('/api/v3/admin/global-config');
export const saveGlobalConfig = (config: RuleRecord) => apiPut('/api/v3/admin/global-config', config);

export const AUDIT_LOG_LIMIT = 50;

export const fetchAuditLogs = async () =>
  (await apiGet<{ entries?: AuditLogEntry[] }>('/api/v3/admin/audit-logs', { limit: AUDIT_LOG_LIMIT })).entries ?? [];

