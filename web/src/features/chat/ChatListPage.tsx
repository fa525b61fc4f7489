// The conversation list: a view on the chat store, which polls and follows chat events itself.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { Avatar, Badge, Empty, Flex, Tag, Typography } from 'antd';
import { MessageOutlined } from '@ant-design/icons';
import type { Conversation } from '@/api/chat';
import PageSkeleton from '@/components/PageSkeleton';
import { useLoad } from '@/shared/useLoad';
import { useChatStore } from '@/stores/useChatStore';
import { kindTag, relativeTime } from '@/features/chat/chatText';
import { themeColor } from '@/shared/themeColors';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const unreadOf = (c: Conversation): number => (typeof c.unreadCount === 'number' ? c.unreadCount : 0);

function ConversationRow({ conversation, onOpen }: { conversation: Conversation; onOpen: () => void }) {
  const [hover, setHover] = useState(false);
  const unread = unreadOf(conversation);
  const tag = kindTag(conversation.targetKind);
  const origin = text(conversation.originalContentTitle);
  return (
    <div
      data-testid="conversation-item"
      onClick={onOpen}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        gap: 12,
        padding: '12px 16px',
        border: '1px solid #f0f0f0',
        borderRadius: 8,
        background: unread > 0 ? '#f6ffed' : '#fff',
        boxShadow: hover ? '0 2px 8px rgba(0, 0, 0, 0.12)' : 'none',
        cursor: 'pointer',
        transition: 'box-shadow 0.2s',
      }}
    >
      <Badge count={unread} size="small">
        <Avatar
          size={40}
          icon={<MessageOutlined />}
          style={
            unread > 0
              ? { color: themeColor.success, background: '#f6ffed' }
              : { color: '#8c8c8c', background: '#f5f5f5' }
          }
        />
      </Badge>
      <div style={{ minWidth: 0, flex: 1 }}>
        <div>
          <Typography.Text strong={unread > 0}>{text(conversation.title)}</Typography.Text>
          {tag !== undefined && (
            <Tag color="blue" style={{ marginLeft: 8 }}>
              {tag}
            </Tag>
          )}
        </div>
        {origin !== '' && (
          <Typography.Text type="secondary" style={{ fontSize: 12, display: 'block' }}>
            {`来自：${origin}`}
          </Typography.Text>
        )}
        <Flex justify="space-between" align="center" gap={8}>
          <Typography.Text ellipsis strong={unread > 0} style={{ maxWidth: '70%' }}>
            {text(conversation.preview)}
          </Typography.Text>
          <Typography.Text type="secondary" style={{ fontSize: 12, flex: 'none' }}>
            {relativeTime(conversation.updatedAt)}
          </Typography.Text>
        </Flex>
      </div>
    </div>
  );
}

export default function ChatListPage() {
  const navigate = useNavigate();
  const conversations = useChatStore((s) => s.conversations);
  const unreadCount = useChatStore((s) => s.unreadCount);
  const loading = useChatStore((s) => s.loading);
  const error = useChatStore((s) => s.error);
  const fetchConversations = useChatStore((s) => s.fetchConversations);
  // The store never raises its loading flag, so the page keeps its own until the visit's first answer.
  const { loading: firstLoad } = useLoad(fetchConversations, { initial: undefined });

  let body;
  if (loading || (firstLoad && conversations.length === 0)) {
    body = <PageSkeleton type="list" rows={5} />;
  } else if (error) {
    body = <Empty description={error} />;
  } else if (conversations.length === 0) {
    body = <Empty description="暂无客户咨询" />;
  } else {
    body = (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {conversations.map((c) => (
          <ConversationRow
            key={String(c.id)}
            conversation={c}
            onOpen={() => void navigate(`/chat/${encodeURIComponent(String(c.id))}`)}
          />
        ))}
      </div>
    );
  }

  return (
    <div>
      <Flex align="center" gap={8} style={{ marginBottom: 16 }}>
        <Typography.Title level={4} style={{ margin: 0 }}>
          客户咨询
        </Typography.Title>
        {unreadCount > 0 && <Tag color="red">{`${unreadCount} 条未读`}</Tag>}
      </Flex>
      {body}
    </div>
  );
}
