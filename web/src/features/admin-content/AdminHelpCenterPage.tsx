import JsonDocumentEditor from './JsonDocumentEditor';
import { fetchHelpCenterConfig, saveHelpCenterConfig } from './api';

const SAMPLE = JSON.stringify(
  {
    guides: [{ title: '如何下单', content: '...' }],
    faqs: [{ question: '多久能送达？', answer: '...' }],
    contactInfo: { phone: '400-888-8888', hours: '9:00-21:00' },
  },
  null,
  2,
);

export default function AdminHelpCenterPage() {
  return (
    <JsonDocumentEditor
      title="帮助中心配置"
      placeholder={SAMPLE}
      load={fetchHelpCenterConfig}
      save={saveHelpCenterConfig}
      loadFailure="加载帮助中心配置失败: "
      savedText="帮助中心配置已保存"
    />
  );
}
