import { useState } from 'react';
import {
  Button,
  Card,
  Form,
  Input,
  InputNumber,
  Modal,
  Select,
  Space,
  Tag,
  message,
  type TableColumnsType,
} from 'antd';
import DataTable from '@/components/DataTable';
import { PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { tagStatusLabel } from '@/shared/labels';
import { createRecommendTag, fetchRecommendTags, type NewRecommendTag, type RecommendTag } from './api';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

const COLUMNS: TableColumnsType<RecommendTag> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '名称', dataIndex: 'name', width: 200, ellipsis: true },
  { title: '目标类型', dataIndex: 'targetType', width: 100 },
  { title: '业务范围', dataIndex: 'scope', width: 100 },
  { title: '图片', dataIndex: 'imageUrl', width: 200, ellipsis: true },
  {
    title: '状态',
    dataIndex: 'status',
    width: 80,
    render: (status: string) => <Tag color={status === 'active' ? 'green' : 'default'}>{tagStatusLabel(status)}</Tag>,
  },
  { title: '排序', dataIndex: 'sort', width: 60 },
];

const TARGET_TYPES = [
  { label: '商品', value: 'goods' },
  { label: '服务', value: 'service' },
  { label: '站点', value: 'station' },
];
const STATUSES = [
  { label: '上架', value: 'active' },
  { label: '下架', value: 'inactive' },
];
const INITIAL: Partial<NewRecommendTag> = { status: 'active', sort: 0 };

export default function AdminRecommendTagsPage() {
  const tags = useLoad<RecommendTag[]>(fetchRecommendTags, {
    initial: [],
    onError: (error) => void message.error(failureText('加载失败: ', error)),
  });
  const [open, setOpen] = useState(false);
  const [form] = Form.useForm<NewRecommendTag>();

  const close = () => {
    setOpen(false);
    form.resetFields();
  };

  // A refused creation keeps the dialog and what was typed in it.
  const creating = useAction((_key: 'create', tag: NewRecommendTag) => createRecommendTag(tag), {
    onDone: () => {
      void message.success('保存成功');
      close();
      void tags.reload();
    },
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });

  const onCreate = async () => {
    let tag: NewRecommendTag;
    try {
      tag = await form.validateFields();
    } catch {
      return;
    }
    await creating.run('create', tag);
  };

  return (
    <Card
      title="推荐标签管理"
      extra={
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void tags.reload()}>
            刷新
          </Button>
          <Button type="primary" icon={<PlusOutlined />} onClick={() => setOpen(true)}>
            新建标签
          </Button>
        </Space>
      }
    >
      <DataTable<RecommendTag>
        rowKey="id"
        loading={tags.loading}
        columns={COLUMNS}
        dataSource={tags.data}
        pagination={false}
        locale={{ emptyText: '暂无标签' }}
      />
      <Modal
        title="新建推荐标签"
        open={open}
        confirmLoading={creating.isBusy('create')}
        onOk={() => void onCreate()}
        onCancel={close}
        forceRender
      >
        <Form form={form} layout="vertical" initialValues={INITIAL}>
          <Form.Item name="name" label="名称" rules={[{ required: true }]}>
            <Input />
          </Form.Item>
          <Form.Item name="targetType" label="目标类型" rules={[{ required: true }]}>
            <Select options={TARGET_TYPES} />
          </Form.Item>
          <Form.Item name="imageUrl" label="图片 URL">
            <Input />
          </Form.Item>
          <Form.Item name="status" label="状态">
            <Select options={STATUSES} />
          </Form.Item>
          <Form.Item name="sort" label="排序">
            <InputNumber min={0} />
          </Form.Item>
        </Form>
      </Modal>
    </Card>
  );
}
