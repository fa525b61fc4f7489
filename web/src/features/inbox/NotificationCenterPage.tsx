// The inbox: a view on the notification store, which also keeps its unread count fresh.
import { memo, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { Avatar, Button, Card, Empty, Flex, Pagination, Tag, Typography } from 'antd';
import { BellOutlined, CheckOutlined, MailOutlined, ReloadOutlined } from '@ant-design/icons';
import PageSkeleton from '@/components/PageSkeleton';
import { useAlertRevisit } from '@/layout/alertVisit';
import { formatDateTime } from '@/shared/format';
import { useAction } from '@/shared/useAction';
import { useNotificationStore, type InboxItem } from '@/stores/useNotificationStore';
import { themeColor } from '@/shared/themeColors';
import styles from './NotificationCenterPage.module.css';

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

// A row's looks are the module's classes and these shared objects, so a row's render allocates
// no style of its own; the hover shadow is the stylesheet's.
const UNREAD_ROW = { background: '#f6ffed' };
const READ_ROW = { background: '#fff' };
const UNREAD_AVATAR = { background: themeColor.primary, flex: 'none' };
const READ_AVATAR = { background: '#bfbfbf', flex: 'none' };
const CONTENT_STYLE = { margin: '4px 0 0' };
const TIME_STYLE = { fontSize: 12 };
const TITLE_STYLE = { margin: 0 };
const HEADER_STYLE = { marginBottom: 16 };
const PAGER_STYLE = { marginTop: 16 };
const UNREAD_ICON = <BellOutlined />;
const READ_ICON = <MailOutlined />;

const totalText = (count: number) => `共 ${count} 条通知`;

interface RowProps {
  item: InboxItem;
  rowKey: string;
  onOpen: (key: string, item: InboxItem) => unknown;
}

// Memoised: the page redraws on every busy change of an opening, the rows only when their message does.
const NotificationRow = memo(function NotificationRow({ item, rowKey, onOpen }: RowProps) {
  const unread = !item.isRead;
  const tag = typeTag(item.type);
  return (
    <div
      data-testid="notification-item"
      className={item.linkUrl ? `${styles.row} ${styles.link}` : styles.row}
      style={unread ? UNREAD_ROW : READ_ROW}
      onClick={() => void onOpen(rowKey, item)}
    >
      <Avatar icon={unread ? UNREAD_ICON : READ_ICON} style={unread ? UNREAD_AVATAR : READ_AVATAR} />
      <div className={styles.body}>
        <div>
          <Tag color={tag.color}>{tag.label}</Tag>
          <Typography.Text strong={unread}>{item.title}</Typography.Text>
        </div>
        <Typography.Paragraph type="secondary" style={CONTENT_STYLE}>
          {item.content}
        </Typography.Paragraph>
        <Typography.Text type="secondary" style={TIME_STYLE}>
          {formatDateTime(item.createdAt)}
        </Typography.Text>
      </div>
    </div>
  );
});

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
        <div className={styles.list}>
          {notifications.map((item, index) => {
            const key = hasId(item) ? String(item.id) : `row-${index}`;
            return <NotificationRow key={key} rowKey={key} item={item} onOpen={opening.run} />;
          })}
        </div>
        <Flex justify="center" style={PAGER_STYLE}>
          <Pagination
            current={page}
            pageSize={pageSize}
            total={total}
            showSizeChanger
            showTotal={totalText}
            onChange={(nextPage, nextSize) => void fetchNotifications({ page: nextPage, pageSize: nextSize })}
          />
        </Flex>
      </>
    );
  }

  return (
    <div>
      <Flex align="center" justify="space-between" style={HEADER_STYLE}>
        <Flex align="center" gap={8}>
          <Typography.Title level={4} style={TITLE_STYLE}>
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
