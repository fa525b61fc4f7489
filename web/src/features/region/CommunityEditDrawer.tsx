// The drawer that changes a bound community's fee rate and manager. Each opening starts from
// the percent it is given and without a manager; saving hands the values to the page.
import { useEffect, useState } from 'react';
import { Button, Drawer, Form, InputNumber, Select, Space } from 'antd';
import { useUserSearch } from '@/features/region/useUserSearch';
import type { CoveredCommunityRow, Id } from '@/features/region/types';

/** One opening of the drawer: a new object each time, so a save can tell whether it still applies. */
export interface Editing {
  row: CoveredCommunityRow;
  percent: number;
}

export interface DrawerValues {
  percent: number;
  managerId: number | null;
}

interface EditForm {
  adManagementFeeRate: number | null;
}

interface Props {
  stationId: Id;
  open: boolean;
  editing: Editing | null;
  saving: boolean;
  onSave: (editing: Editing, values: DrawerValues) => void;
  onClose: () => void;
}

export default function CommunityEditDrawer({ stationId, open, editing, saving, onSave, onClose }: Props) {
  const [form] = Form.useForm<EditForm>();
  const [managerId, setManagerId] = useState<number | null>(null);
  const users = useUserSearch(stationId, editing?.row.communityId ?? null);
  const { clear } = users;

  useEffect(() => {
    if (editing === null) return;
    form.setFieldsValue({ adManagementFeeRate: editing.percent });
    clear();
    setManagerId(null);
  }, [editing, form, clear]);

  const close = () => {
    clear();
    onClose();
  };

  const save = async () => {
    let values: EditForm;
    try {
      values = await form.validateFields();
    } catch {
      return; // the field shows its message
    }
    if (editing === null || values.adManagementFeeRate === null) return;
    onSave(editing, { percent: values.adManagementFeeRate, managerId });
  };

  return (
    <Drawer
      open={open}
      size={420}
      title={editing === null ? '编辑小区' : `编辑小区：${editing.row.name ?? ''}`}
      onClose={close}
      forceRender
    >
      <Form<EditForm> form={form} layout="vertical">
        <Form.Item label="管理费率（%）" required>
          <Space.Compact>
            <Form.Item name="adManagementFeeRate" noStyle rules={[{ required: true, message: '请输入管理费率' }]}>
              <InputNumber min={0} max={100} precision={0} aria-label="管理费率（%）" />
            </Form.Item>
            <Space.Addon>%</Space.Addon>
          </Space.Compact>
        </Form.Item>
        <Form.Item label="指定管理员（可选）">
          <Select<number>
            aria-label="指定管理员（可选）"
            placeholder="搜索小区认证居民"
            showSearch={{ filterOption: false, onSearch: (text) => void users.search(text) }}
            allowClear
            loading={users.searching}
            notFoundContent={users.searching ? '搜索中...' : '未找到用户'}
            value={managerId ?? undefined}
            onChange={(value) => setManagerId(value ?? null)}
            options={users.options.map((user) => ({
              value: user.userId,
              label: `${user.nickName ?? ''}（${user.phoneNumber ?? ''}）`,
            }))}
          />
        </Form.Item>
        <Space>
          <Button type="primary" loading={saving} onClick={() => void save()}>
            保存
          </Button>
          <Button onClick={close}>取消</Button>
        </Space>
      </Form>
      <div style={{ marginTop: 24, padding: 12, background: '#f5f5f5', borderRadius: 6, color: 'rgba(0,0,0,0.45)' }}>
        提示：修改费率或更换管理员后，变更将立即生效。解绑操作请在列表中进行。
      </div>
    </Drawer>
  );
}
