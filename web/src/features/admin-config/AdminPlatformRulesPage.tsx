import RuleFormCard from './RuleFormCard';
import { fetchPlatformRules, savePlatformQuota } from './api';
import { PLATFORM_SECTIONS } from './rules';

export default function AdminPlatformRulesPage() {
  return (
    <RuleFormCard
      title="系统规则"
      maxWidth={500}
      sections={PLATFORM_SECTIONS}
      load={fetchPlatformRules}
      save={savePlatformQuota}
      loadFailure="加载系统规则失败: "
      savedText="系统规则已保存"
    />
  );
}
