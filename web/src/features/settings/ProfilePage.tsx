// The user's own profile. Phone and community are shown, never sent.
import { useMemo } from 'react';
import { Avatar, Button, Card, Flex, Form, Input, Typography, message } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import { resolveAssetUrl } from '@/api/client';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { isRecord } from '@/shared/records';
import { getProfile, saveProfile, type ProfileForm } from '@/features/settings/api';

const EMPTY: ProfileForm = { nickname: '', avatarUrl: '', buildingNo: '', unitNo: '', phone: '', communityName: '' };
const OPTIONAL_FIELDS = ['avatarUrl', 'buildingNo', 'unitNo'] as const;

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

function firstError(failure: unknown): string | undefined {
  if (!isRecord(failure) || !Array.isArray(failure.errorFields)) return undefined;
  const field: unknown = failure.errorFields[0];
  return isRecord(field) && Array.isArray(field.errors) ? text(field.errors[0]) || undefined : undefined;
}

export default function ProfilePage() {
  const [form] = Form.useForm<ProfileForm>();
  const profile = useLoad(getProfile, {
    initial: EMPTY,
    onError: () => void message.error('加载个人信息失败'),
  });
  const { data: initial, loading } = profile;
  // The avatar shown is the loaded one; editing its URL does not change it.
  const avatar = useMemo(() => (initial === EMPTY ? null : resolveAssetUrl(initial.avatarUrl)), [initial]);

  // The check of the form counts as part of the save: a second click during it sends nothing.
  const saving = useAction(async (_key: 'save') => {
    let values: ProfileForm;
    try {
      values = await form.validateFields();
    } catch (failure) {
      const first = firstError(failure);
      if (first !== undefined) void message.warning(first);
      return;
    }
    const body: Record<string, string> = { nickname: text(values.nickname).trim() };
    for (const key of OPTIONAL_FIELDS) {
      const value = text(values[key]).trim();
      if (value !== '') body[key] = value;
    }
    try {
      await saveProfile(body);
      void message.success('个人信息已更新');
    } catch {
      void message.error('保存失败');
    }
  });

  return (
    <div style={{ maxWidth: 600 }}>
      <Typography.Title level={4}>个人信息</Typography.Title>
      <Card loading={loading}>
        {!loading && (
          <Form form={form} layout="vertical" initialValues={initial}>
            <Flex vertical align="center" gap={12} style={{ marginBottom: 24 }}>
              <Avatar size={80} src={avatar ?? undefined} icon={avatar === null ? <UserOutlined /> : undefined} />
              <Form.Item name="avatarUrl" noStyle>
                <Input placeholder="头像 URL" style={{ maxWidth: 300 }} />
              </Form.Item>
            </Flex>
            <Form.Item label="昵称" name="nickname" rules={[{ required: true, message: '请输入昵称' }, { max: 30 }]}>
              <Input placeholder="您的昵称" maxLength={30} />
            </Form.Item>
            <Form.Item label="楼号" name="buildingNo" rules={[{ max: 20 }]}>
              <Input placeholder="例如：3栋（选填）" maxLength={20} />
            </Form.Item>
            <Form.Item label="单元号" name="unitNo" rules={[{ max: 20 }]}>
              <Input placeholder="例如：2单元（选填）" maxLength={20} />
            </Form.Item>
            <Form.Item label="手机号" name="phone">
              <Input placeholder="手机号" readOnly />
            </Form.Item>
            <Form.Item label="所属小区" name="communityName">
              <Input placeholder="小区名称" readOnly />
            </Form.Item>
            <Button
              type="primary"
              size="large"
              block
              loading={saving.isBusy('save')}
              onClick={() => void saving.run('save')}
            >
              保存修改
            </Button>
          </Form>
        )}
      </Card>
    </div>
  );
}
