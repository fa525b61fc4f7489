// The inbox: a view on the notification store, which also keeps its unread count fresh.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { Avatar, Button, Card, Empty, Flex, Pagination, Tag, Typography } from 'antd';
import { BellOutlined, CheckOutlined, MailOutlined, ReloadOutlined } from '@ant-design/icons';
import PageSkeleton from '@/components/PageSkeleton';
import { useAlertRevisit } from '@/layout/alertVisit';
import { formatDateTime } from '@/shared/format';
import { useAction } from '@/shared/useAction';
import { useNotificationStore, type InboxItem } from '@/stores/useNotificationStore';
import { themeColor } from '@/shared/themeColors';

const FIRST_PAGE = { page: 1, pageSize: 20 };

const TYPE_TAGS: Record<string, { color: string; label: string }> = {
  order_status: { color: 'blue', label: '订单' },
  order: { color: 'blue', label: '订单' },
  income: { color: 'green', label: '财务' },
  finance: { color: 'green', label: '财务' },
  system: { color: 'purple', label: '系统' },
  audit: { color: 'orange', label: '审核' },
  fee_change: { color: 'orange', label: '费率' },
  batch: { color: 'orange', label: '批次' },
};
const OTHER_TAG = { color: 'default', label: '其他' };

function typeTag(type: string | undefined) {
  return (type !== undefined && Object.hasOwn(TYPE_TAGS, type) ? TYPE_TAGS[type] : undefined) ?? OTHER_TAG;
}

/** A message id the back end can be asked about; anything else is never sent. */
function hasId(item: InboxItem): item is InboxItem & { id: string | number } {
  return (typeof item.id === 'number' && Number.isFinite(item.id)) || (typeof item.id === 'string' && item.id !== '');
}

function NotificationRow({ item, onOpen }: { item: InboxItem; onOpen: (item: InboxItem) => void }) {
  const [hover, setHover] = useState(false);
  const unread = !item.isRead;
  const tag = typeTag(item.type);
  return (
    <div
      data-testid="notification-item"
      onClick={() => onOpen(item)}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        gap: 12,
        padding: '12px 16px',
        border: '1px solid #f0f0f0',
        borderRadius: 8,
        background: unread ? '#f6ffed' : '#fff',
        boxShadow: hover ? '0 2px 8px rgba(0, 0, 0, 0.12)' : 'none',
        cursor: item.linkUrl ? 'pointer' : 'default',
        transition: 'box-shadow 0.2s',
      }}
    >
      <Avatar
        icon={unread ? <BellOutlined /> : <MailOutlined />}
        style={{ background: unread ? themeColor.primary : '#bfbfbf', flex: 'none' }}
      />
      <div style={{ minWidth: 0, flex: 1 }}>
        <div>
          <Tag color={tag.color}>{tag.label}</Tag>
          <Typography.Text strong={unread}>{item.title}</Typography.Text>
        </div>
        <Typography.Paragraph type="secondary" style={{ margin: '4px 0 0' }}>
          {item.content}
        </Typography.Paragraph>
        <Typography.Text type="secondary" style={{ fontSize: 12 }}>
          {formatDateTime(item.createdAt)}
        </Typography.Text>
      </div>
    </div>
  );
}

export default function NotificationCenterPage() {
  const navigate = useNavigate();
  const notifications = useNotificationStore((s) => s.notifications);
  const unreadCount = useNotificationStore((s) => s.unreadCount);
  const total = useNotificationStore((s) => s.total);
  const page = useNotificationStore((s) => s.page);
  const pageSize = useNotificationStore((s) => s.pageSize);
  const loading = useNotificationStore((s) => s.loading);
  const error = useNotificationStore((s) => s.error);
  const fetchNotifications = useNotificationStore((s) => s.fetchNotifications);
  const markAsRead = useNotificationStore((s) => s.markAsRead);
  const markAllRead = useNotificationStore((s) => s.markAllRead);

  useEffect(() => {
    void fetchNotifications(FIRST_PAGE);
  }, [fetchNotifications]);

  const reload = () => void fetchNotifications(FIRST_PAGE);

  // An alert for the inbox while it is shown: the shown page is asked again behind the list on
  // screen, so the list neither empties nor moves until the new answer replaces it. The mark
  // belongs to the latest such load; an earlier one ending first leaves it.
  const [refreshing, setRefreshing] = useState<Promise<void> | null>(null);
  useAlertRevisit(() => {
    const load = fetchNotifications({ page, pageSize });
    setRefreshing(load);
    void load.finally(() => setRefreshing((current) => (current === load ? null : current)));
  });
  const retry = (
    <Button type="primary" icon={<ReloadOutlined />} autoInsertSpace={false} onClick={reload}>
      重试
    </Button>
  );

  // One opening per message at a time: a double click marks it once and goes to its target once.
  const opening = useAction(
    async (_key: string, item: InboxItem) => {
      if (!item.isRead && hasId(item)) await markAsRead(item.id);
    },
    {
      onDone: (_value, _key, item) => {
        if (item.linkUrl) void navigate(item.linkUrl);
      },
    },
  );

  let body;
  if (loading && refreshing === null) {
    body = <PageSkeleton type="list" rows={5} />;
  } else if (error) {
    body = (
      <Card>
        <Empty description={error}>{retry}</Empty>
      </Card>
    );
  } else if (notifications.length === 0) {
    body = (
      <Card>
        {unreadCount > 0 ? <Empty description="数据加载中，请重试">{retry}</Empty> : <Empty description="暂无通知" />}
      </Card>
    );
  } else {
    body = (
      <>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
          {notifications.map((item, index) => {
            const key = hasId(item) ? String(item.id) : `row-${index}`;
            return <NotificationRow key={key} item={item} onOpen={(i) => void opening.run(key, i)} />;
          })}
        </div>
        <Flex justify="center" style={{ marginTop: 16 }}>
          <Pagination
            current={page}
            pageSize={pageSize}
            total={total}
            showSizeChanger
            showTotal={(count) => `共 ${count} 条通知`}
            onChange={(nextPage, nextSize) => void fetchNotifications({ page: nextPage, pageSize: nextSize })}
          />
        </Flex>
      </>
    );
  }

  return (
    <div>
      <Flex align="center" justify="space-between" style={{ marginBottom: 16 }}>
        <Flex align="center" gap={8}>
          <Typography.Title level={4} style={{ margin: 0 }}>
            通知中心
          </Typography.Title>
          {unreadCount > 0 && <Tag color="blue">{`${unreadCount} 条未读`}</Tag>}
        </Flex>
        {unreadCount > 0 && (
          <Button icon={<CheckOutlined />} onClick={() => void markAllRead()}>
            全部标记已读
          </Button>
        )}
      </Flex>
      {body}
    </div>
  );
}
