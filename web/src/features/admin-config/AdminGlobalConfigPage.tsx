import RuleFormCard from './RuleFormCard';
import { fetchGlobalConfig, saveGlobalConfig } from './api';
import { GLOBAL_SECTIONS } from './rules';

export default function AdminGlobalConfigPage() {
  return (
    <RuleFormCard
      title="全局配置"
      maxWidth={500}
      sections={GLOBAL_SECTIONS}
      load={fetchGlobalConfig}
      save={saveGlobalConfig}
      loadFailure="加载全局配置失败: "
      savedText="全局配置已保存"
    />
  );
}
