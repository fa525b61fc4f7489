import JsonDocumentEditor from './JsonDocumentEditor';
import { fetchLegalConfig, saveLegalConfig } from './api';

const SAMPLE = JSON.stringify(
  {
    serviceAgreement: { title: '用户服务协议', content: '...' },
    privacyPolicy: { title: '隐私政策', content: '...' },
  },
  null,
  2,
);

export default function AdminLegalConfigPage() {
  return (
    <JsonDocumentEditor
      title="法律文档配置"
      placeholder={SAMPLE}
      load={fetchLegalConfig}
      save={saveLegalConfig}
      loadFailure="加载法律配置失败: "
      savedText="法律配置已保存"
    />
  );
}
