import { useState } from 'react';
import { useNavigate } from 'react-router';
import { Button, Card, Form, Input, InputNumber, Modal, Space, Tag, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import {
  createRegionConfig,
  fetchAdminRegions,
  type AdminRegionRow,
  type NewRegion,
} from '@/features/admin-regions/api';
import { newRegionBody } from '@/features/admin-regions/rules';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';
import { failureText } from '@/shared/failure';

function OperatorTag({ row }: { row: AdminRegionRow }) {
  if (row.activeOperator) return <Tag color="green">{row.operatorName || '-'}</Tag>;
  return <Tag>{row.operatorName || '未分配'}</Tag>;
}

export default function AdminRegionsPage() {
  const navigate = useNavigate();
  const regions = useLoad<AdminRegionRow[]>(fetchAdminRegions, {
    initial: [],
    onError: (error) => void message.error(failureText('加载区域列表失败: ', error)),
  });
  const [creating, setCreating] = useState(false);
  const [form] = Form.useForm();
  const creation = useAction((_key: 'create', region: NewRegion) => createRegionConfig(region), {
    onDone: () => {
      void message.success('区域创建成功');
      setCreating(false);
      form.resetFields();
      void regions.reload();
    },
    onFailed: (error) => void message.error(failureText('创建失败: ', error)),
  });

  async function create() {
    let values: Record<string, unknown>;
    try {
      values = await form.validateFields();
    } catch {
      return; // the form shows its messages
    }
    await creation.run('create', newRegionBody(values));
  }

  const columns: ColumnsType<AdminRegionRow> = [
    { title: '编号', dataIndex: 'id', width: 60 },
    { title: '区域名称', dataIndex: 'name', width: 200, ellipsis: true },
    { title: '省份', dataIndex: 'province', width: 80 },
    { title: '城市', dataIndex: 'city', width: 100 },
    { title: '包含小区数', dataIndex: 'communityCount', width: 100 },
    {
      title: '运营负责人',
      dataIndex: 'operatorName',
      width: 120,
      render: (_: unknown, row) => <OperatorTag row={row} />,
    },
    {
      title: '状态',
      dataIndex: 'activeOperator',
      width: 80,
      render: (active: boolean) => (active ? <Tag color="green">正常</Tag> : <Tag color="orange">待分配</Tag>),
    },
    {
      title: '操作',
      key: 'actions',
      width: 160,
      render: (_: unknown, row) => (
        <Button
          type="link"
          size="small"
          icon={<EditOutlined />}
          onClick={() => void navigate(`/admin/regions/${row.id}`)}
        >
          编辑
        </Button>
      ),
    },
  ];

  return (
    <Card
      title="区域管理"
      extra={
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void regions.reload()}>
            刷新
          </Button>
          <Button type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            新建区域
          </Button>
        </Space>
      }
    >
      <DataTable<AdminRegionRow>
        rowKey="id"
        columns={columns}
        dataSource={regions.data}
        loading={regions.loading}
        pagination={false}
        locale={{ emptyText: '暂无区域数据' }}
      />
      <Modal
        title="新建经营区域"
        open={creating}
        confirmLoading={creation.isBusy('create')}
        onOk={() => void create()}
        onCancel={() => {
          setCreating(false);
          form.resetFields();
        }}
      >
        <Form form={form} layout="vertical">
          <Form.Item label="区域名称" name="name" rules={[{ required: true, message: '请输入区域名称' }]}>
            <Input placeholder="如：城东运营区" />
          </Form.Item>
          <Form.Item label="省份" name="province" rules={[{ required: true, message: '请输入省份' }]}>
            <Input placeholder="如：广东省" />
          </Form.Item>
          <Form.Item label="城市" name="city" rules={[{ required: true, message: '请输入城市' }]}>
            <Input placeholder="如：深圳市" />
          </Form.Item>
          <Form.Item label="区县" name="district" rules={[{ required: true, message: '请输入区县' }]}>
            <Input placeholder="如：南山区" />
          </Form.Item>
          <Form.Item label="运营负责人 ID" name="operatorUserId">
            <InputNumber style={{ width: '100%' }} placeholder="输入用户 ID" />
          </Form.Item>
          <Form.Item label="锚点纬度" name="anchorLatitude">
            <InputNumber placeholder="如：22.5431" />
          </Form.Item>
          <Form.Item label="锚点经度" name="anchorLongitude">
            <InputNumber placeholder="如：113.9382" />
          </Form.Item>
          <Form.Item
            label="覆盖半径 (km)"
            name="coverageRadiusKm"
            extra="v2.10 格子化后覆盖口径为格集合，本字段仅兼容旧配置（默认 0 表示格子模式）"
          >
            <InputNumber min={0} step={0.1} placeholder="默认值" />
          </Form.Item>
          <Form.Item label="最小站间距 (m)" name="minStationSpacingMeters">
            <InputNumber min={0} placeholder="默认值" />
          </Form.Item>
          <Form.Item label="备注" name="note">
            <Input.TextArea rows={2} />
          </Form.Item>
        </Form>
      </Modal>
    </Card>
  );
}
