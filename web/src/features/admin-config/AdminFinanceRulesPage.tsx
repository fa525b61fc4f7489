import RuleFormCard from './RuleFormCard';
import { fetchFinanceRules, saveFinanceRules } from './api';
import { FINANCE_SECTIONS } from './rules';

export default function AdminFinanceRulesPage() {
  return (
    <RuleFormCard
      title="财务规则"
      maxWidth={600}
      sections={FINANCE_SECTIONS}
      load={fetchFinanceRules}
      save={saveFinanceRules}
      loadFailure="加载财务规则失败: "
      savedText="财务规则已保存"
    />
  );
}
