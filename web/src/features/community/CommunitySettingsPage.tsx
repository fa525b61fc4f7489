// The community's name and description.
import { Button, Card, Form, Input, Skeleton, Typography, message } from 'antd';
import { fetchCommunity, updateCommunity } from '@/features/community/api';
import ExactButtons from '@/components/ExactButtons';
import { formatDay } from '@/shared/format';
import { errorText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import type { CommunityInfo } from '@/features/community/types';

interface SettingsForm {
  name: string;
  description: string;
}

export default function CommunitySettingsPage() {
  const [form] = Form.useForm<SettingsForm>();
  const {
    data: community,
    loading,
    setData: setCommunity,
  } = useLoad<CommunityInfo | null>(fetchCommunity, {
    initial: null,
    onError: (failure) => void message.error(errorText(failure, '加载社区信息失败')),
  });

  const saving = useAction((_key: 'save', fields: SettingsForm) => updateCommunity(fields), {
    onDone: (_answer, _key, fields) => {
      void message.success('社区信息已更新');
      setCommunity((held) => (held === null ? held : { ...held, ...fields }));
    },
    // Without a message of its own a failure says nothing more.
    onFailed: (failure) => {
      const text = errorText(failure, '');
      if (text !== '') void message.error(text);
    },
  });

  const save = async () => {
    let values: SettingsForm;
    try {
      values = await form.validateFields();
    } catch {
      return; // the fields show their messages
    }
    await saving.run('save', { name: values.name, description: values.description ?? '' });
  };

  if (loading) {
    return (
      <div style={{ padding: 48, textAlign: 'center' }}>
        <Skeleton active paragraph={{ rows: 6 }} />
      </div>
    );
  }

  return (
    <ExactButtons>
      <div>
        <Typography.Title level={4}>社区设置</Typography.Title>
        <Card title="基本信息" style={{ marginBottom: 16 }}>
          {/* Mounted after the load, so the held community is the form's start. */}
          <Form<SettingsForm>
            form={form}
            layout="vertical"
            style={{ maxWidth: 500 }}
            initialValues={{ name: community?.name ?? '', description: community?.description ?? '' }}
          >
            <Form.Item
              label="社区名称"
              name="name"
              rules={[{ required: true, whitespace: true, message: '请输入社区名称' }]}
            >
              <Input placeholder="请输入社区名称" />
            </Form.Item>
            <Form.Item label="社区简介" name="description">
              <Input.TextArea rows={4} placeholder="请输入社区简介" maxLength={500} showCount />
            </Form.Item>
            <Button type="primary" loading={saving.isBusy('save')} onClick={() => void save()}>
              保存修改
            </Button>
          </Form>
        </Card>
        {community !== null && (
          <Card title="社区信息概览" style={{ maxWidth: 500 }}>
            <p>社区 ID：{community.id}</p>
            <p>成员数：{community.memberCount}</p>
            <p>服务点数：{community.servicePointCount}</p>
            <p>创建时间：{formatDay(community.createdAt)}</p>
          </Card>
        )}
      </div>
    </ExactButtons>
  );
}
