// Content the community's residents post, to approve or reject. Residents' texts
// are shown as plain text only.
import { useRef } from 'react';
import { Button, Input, Modal, Space, Tabs, Tag, Typography, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { TableColumnsType } from 'antd';
import { CheckOutlined, CloseOutlined } from '@ant-design/icons';
import { formatDateTime } from '@/shared/format';
import { approveCommunityReview, fetchCommunityReviews, rejectCommunityReview } from '@/features/community/api';
import ExactButtons from '@/components/ExactButtons';
import { errorText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { usePagedList } from '@/features/community/usePagedList';
import { reviewStatusTag, reviewTypeLabel } from '@/features/community/rules';
import type { CommunityReviewItem } from '@/features/community/types';

const STATUS_TABS = [
  { key: 'pending', label: '待审核' },
  { key: 'approved', label: '已通过' },
  { key: 'rejected', label: '已驳回' },
];

const fetchPage = (page: number, pageSize: number, status: string) => fetchCommunityReviews({ page, pageSize, status });

export default function CommunityReviewPage() {
  const [modal, modalHolder] = Modal.useModal();
  // A reason typed for a rejection that failed is offered again on the next try.
  const unsentReasons = useRef(new Map<number, string>());
  // The filter is the status of the tab.
  const {
    loading,
    rows,
    filter: status,
    setFilter: setStatus,
    load,
    pagination,
  } = usePagedList<string, CommunityReviewItem>('pending', fetchPage, '加载审核列表失败');

  // One decision per item in flight, held until the list without it is in: until then its
  // buttons are the same buttons, and a second decision would only be refused.
  const deciding = useAction(
    async (id: number, decision: 'approve' | 'reject', reason?: string) => {
      if (decision === 'approve') await approveCommunityReview(id);
      else await rejectCommunityReview(id, reason);
      void message.success(decision === 'approve' ? '已通过' : '已驳回');
      await load();
    },
    { onFailed: (failure) => void message.error(errorText(failure, '操作失败')) },
  );

  const confirmRejection = (item: CommunityReviewItem) => {
    let reason = unsentReasons.current.get(item.id) ?? '';
    void modal.confirm({
      title: '驳回内容',
      content: (
        <div>
          <p>确定驳回「{item.title}」吗？</p>
          <Input.TextArea
            rows={3}
            placeholder="输入驳回原因（选填）"
            aria-label="驳回原因"
            defaultValue={reason}
            onChange={(event) => {
              reason = event.target.value;
            }}
          />
        </div>
      ),
      okText: '确定驳回',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        const sent = reason;
        const outcome = await deciding.run(item.id, 'reject', sent === '' ? undefined : sent);
        if (outcome.status === 'done') unsentReasons.current.delete(item.id);
        // What was in the box when it failed is what the next try starts from, an empty box too.
        else if (outcome.status === 'failed') unsentReasons.current.set(item.id, sent);
      },
    });
  };

  const columns: TableColumnsType<CommunityReviewItem> = [
    {
      title: '类型',
      dataIndex: 'type',
      width: 80,
      render: (type?: string | null) => <Tag>{reviewTypeLabel(type)}</Tag>,
    },
    { title: '标题', dataIndex: 'title', width: 200, ellipsis: true },
    {
      title: '内容预览',
      dataIndex: 'content',
      // Two lines of the post, cut by the paragraph itself.
      className: 'qm-cell-wrap',
      render: (content?: string | null) => (
        <Typography.Paragraph ellipsis={{ rows: 2 }} style={{ maxWidth: 300, marginBottom: 0 }}>
          {content}
        </Typography.Paragraph>
      ),
    },
    { title: '发布人', dataIndex: 'authorName', width: 120 },
    { title: '发布时间', dataIndex: 'createdAt', width: 160, render: (value?: string | null) => formatDateTime(value) },
    {
      title: '状态',
      dataIndex: 'status',
      width: 80,
      render: (value?: string | null) => {
        const tag = reviewStatusTag(value);
        return <Tag color={tag.color}>{tag.label}</Tag>;
      },
    },
    {
      title: '操作',
      key: 'actions',
      width: 160,
      render: (_: unknown, item) =>
        item.status === 'pending' ? (
          <Space size={0}>
            <Button
              type="link"
              size="small"
              icon={<CheckOutlined />}
              disabled={deciding.isBusy(item.id)}
              onClick={() => void deciding.run(item.id, 'approve')}
            >
              通过
            </Button>
            <Button
              type="link"
              size="small"
              danger
              icon={<CloseOutlined />}
              disabled={deciding.isBusy(item.id)}
              onClick={() => confirmRejection(item)}
            >
              驳回
            </Button>
          </Space>
        ) : (
          <Typography.Text type="secondary">-</Typography.Text>
        ),
    },
  ];

  return (
    <ExactButtons>
      <div>
        <Typography.Title level={4}>内容审核</Typography.Title>
        <Tabs activeKey={status} items={STATUS_TABS} onChange={setStatus} />
        <DataTable<CommunityReviewItem>
          rowKey="id"
          loading={loading}
          columns={columns}
          dataSource={rows}
          pagination={{ ...pagination, showTotal: (count) => `共 ${count} 条` }}
        />
        {modalHolder}
      </div>
    </ExactButtons>
  );
}
