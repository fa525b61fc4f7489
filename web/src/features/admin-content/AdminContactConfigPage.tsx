import { useEffect, useRef } from 'react';
import { Button, Card, Form, Input, Space, Spin, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import {
  CONTACT_FIELDS,
  fetchContactConfig,
  saveContactConfig,
  type ContactConfig,
  type ContactConfigReply,
} from './api';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

const ROWS: { field: (typeof CONTACT_FIELDS)[number]; label: string; placeholder?: string }[] = [
  { field: 'servicePhone', label: '客服电话', placeholder: '如：400-888-8888' },
  { field: 'serviceWechat', label: '客服微信', placeholder: '微信号' },
  { field: 'serviceImageUrl', label: '客服二维码图片 URL', placeholder: 'https://...' },
  { field: 'emergencyPhone', label: '紧急联系电话', placeholder: '如：110 / 120' },
  { field: 'serviceHours', label: '服务时间', placeholder: '如：9:00-21:00' },
];

const contactFields = (reply: ContactConfigReply): ContactConfig =>
  Object.fromEntries(CONTACT_FIELDS.map((field) => [field, reply[field]]));

export default function AdminContactConfigPage() {
  const [form] = Form.useForm<ContactConfig>();
  const contact = useLoad<ContactConfigReply | null>(fetchContactConfig, {
    initial: null,
    onError: (error) => void message.error(failureText('加载联系方式配置失败: ', error)),
  });
  const { data: reply, loading } = contact;
  // null until a reply has said; a load counts as editable for the spinner meanwhile.
  const canEdit = reply === null ? null : reply.canEdit === true;
  // The reply last written into the form: each reply is written once, so a failed load, which
  // keeps the reply held, leaves the inputs alone.
  const written = useRef<ContactConfigReply | null>(null);

  // The spinner stands in for the form while loading; the reply goes in once the form is back.
  useEffect(() => {
    if (loading || reply === null || reply === written.current) return;
    written.current = reply;
    form.setFieldsValue(contactFields(reply));
  }, [form, loading, reply]);

  const saving = useAction((_key: 'save', config: ContactConfig) => saveContactConfig(config), {
    onDone: () => void message.success('联系方式配置已保存'),
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });

  if (loading && canEdit !== false) return <Spin description="加载中..." />;

  return (
    <Card
      title="联系方式配置"
      extra={
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void contact.reload()}>
            刷新
          </Button>
          <Button
            type="primary"
            icon={<SaveOutlined />}
            loading={saving.isBusy('save')}
            disabled={canEdit !== true}
            onClick={() => void saving.run('save', contactFields(form.getFieldsValue()))}
          >
            保存
          </Button>
        </Space>
      }
    >
      <Form form={form} layout="vertical" style={{ maxWidth: 480 }}>
        {ROWS.map(({ field, label, placeholder }) => (
          <Form.Item key={field} name={field} label={label}>
            <Input placeholder={placeholder} />
          </Form.Item>
        ))}
        <Form.Item name="note" label="备注">
          <Input.TextArea rows={2} />
        </Form.Item>
      </Form>
    </Card>
  );
}
