// One conversation: its messages, reloaded every 15 s while shown, and the input bar.
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Button, Card, Empty, Flex, Input, Modal, Popconfirm, Spin, Tooltip, Typography } from 'antd';
import { ArrowLeftOutlined, PhoneOutlined, PlusOutlined } from '@ant-design/icons';
import { ApiError } from '@/api/client';
import { getChatMessages, revokeChatMessage, sendChatMessage, uploadChatImage } from '@/api/chat';
import { openUrl } from '@/host/commands';
import { useAuthStore } from '@/stores/useAuthStore';
import { useChatStore } from '@/stores/useChatStore';
import {
  conversationIdOf,
  kindTitle,
  messageBody,
  messageTime,
  ownSenderIdOf,
  telUrl,
  type ChatMessage,
  type ConversationInfo,
} from '@/features/chat/chatText';

const RELOAD_MS = 15_000;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const hasId = (m: ChatMessage): m is ChatMessage & { id: string | number } =>
  (typeof m.id === 'string' && m.id !== '') || (typeof m.id === 'number' && Number.isFinite(m.id));

function MessageBlock({
  message,
  own,
  onPreview,
  onRevoke,
}: {
  message: ChatMessage;
  own: boolean;
  onPreview: (url: string) => void;
  onRevoke: () => Promise<void>;
}) {
  const [hover, setHover] = useState(false);
  const body = messageBody(message.content);
  const bubble = own
    ? { background: '#1677ff', color: '#fff', border: 'none', borderRadius: '12px 4px 12px 12px' }
    : { background: '#fff', color: 'rgba(0, 0, 0, 0.88)', border: '1px solid #f0f0f0', borderRadius: '4px 12px 12px 12px' };
  return (
    <div
      data-testid="chat-message"
      data-own={own}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ display: 'flex', flexDirection: 'column', alignItems: own ? 'flex-end' : 'flex-start', marginBottom: 12 }}
    >
      <Typography.Text type="secondary" style={{ fontSize: 12, marginBottom: 4 }}>
        {message.senderName} <span style={{ fontSize: 10 }}>{messageTime(message.createdAt)}</span>
        {own && message.readAt ? ' · 已读' : ''}
      </Typography.Text>
      <Flex align="center" gap={4} style={{ maxWidth: '75%', flexDirection: own ? 'row-reverse' : 'row' }}>
        <div style={{ ...bubble, padding: '8px 12px', whiteSpace: 'pre-wrap', wordBreak: 'break-word', minWidth: 0 }}>
          {body.kind === 'text' && body.text}
          {body.kind === 'image' &&
            (body.url === null ? (
              '[图片]'
            ) : (
              <img
                src={body.url}
                alt="[图片]"
                onClick={() => onPreview(body.url as string)}
                style={{ display: 'block', maxWidth: 200, maxHeight: 200, cursor: 'pointer' }}
              />
            ))}
        </div>
        {own && hasId(message) && (
          <Popconfirm
            title="确认撤回这条消息？"
            okText="撤回"
            cancelText="取消"
            okButtonProps={{ autoInsertSpace: false }}
            cancelButtonProps={{ autoInsertSpace: false }}
            onConfirm={onRevoke}
          >
            <Button
              type="text"
              size="small"
              style={{ color: '#ff4d4f', opacity: hover ? 1 : 0, flex: 'none' }}
            >
              撤回
            </Button>
          </Popconfirm>
        )}
      </Flex>
    </div>
  );
}

function Conversation({ conversationId }: { conversationId: number | null }) {
  const navigate = useNavigate();
  const user = useAuthStore((s) => s.user);
  const [conversation, setConversation] = useState<ConversationInfo | null>(null);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [input, setInput] = useState('');
  const [sending, setSending] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [ownSenderId, setOwnSenderId] = useState<string | null>(null);
  const [previewUrl, setPreviewUrl] = useState<string | null>(null);

  // Answers that arrive after the page left are dropped.
  const mounted = useRef(true);
  const userRef = useRef(user);
  const sendingRef = useRef(false);
  const uploadingRef = useRef(false);
  const shownCount = useRef(-1);
  const fileInput = useRef<HTMLInputElement>(null);
  const listEnd = useRef<HTMLDivElement>(null);

  const load = useCallback(
    async (silent: boolean) => {
      if (conversationId === null) return;
      if (!silent) setLoading(true);
      try {
        const answer = await getChatMessages<ChatMessage>(conversationId);
        if (!mounted.current) return;
        const items = Array.isArray(answer?.items) ? answer.items : [];
        const info = isObject(answer?.conversation) ? (answer.conversation as ConversationInfo) : null;
        setMessages(items);
        setConversation(info);
        if (items.length > 0) {
          const own = ownSenderIdOf(items, userRef.current, info?.counterpartyName);
          if (own !== null) setOwnSenderId(own);
        }
        setError(null);
        // Showing a conversation marks it read at the back end, and a send changes its preview:
        // the list and its badges follow now rather than at their next poll.
        if (items.length !== shownCount.current) void useChatStore.getState().fetchConversations();
        shownCount.current = items.length;
      } catch (failure) {
        if (!mounted.current || silent) return;
        setError(failure instanceof ApiError && failure.message ? failure.message : '加载失败');
      } finally {
        if (!silent && mounted.current) setLoading(false);
      }
    },
    [conversationId],
  );

  useEffect(() => {
    userRef.current = user;
  }, [user]);

  useEffect(() => {
    mounted.current = true;
    if (conversationId === null) return;
    void load(false);
    const timer = setInterval(() => void load(true), RELOAD_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [conversationId, load]);

  useEffect(() => {
    listEnd.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages.length]);

  const send = async () => {
    const text = input.trim();
    if (text === '' || conversationId === null || sendingRef.current) return;
    sendingRef.current = true;
    setSending(true);
    try {
      await sendChatMessage(conversationId, text);
      if (!mounted.current) return;
      setInput('');
      void load(true);
    } catch {
      // The typed text stays for another try.
    } finally {
      sendingRef.current = false;
      if (mounted.current) setSending(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    // This Enter confirms an input method's candidate; the text is not finished yet.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    void send();
  };

  const onFileChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const chooser = event.target;
    const file = chooser.files?.[0];
    if (file === undefined) return;
    try {
      if (!file.type.startsWith('image/')) {
        Modal.warning({ title: '仅支持图片文件', content: '请选择 jpg、png 或 gif 格式的图片' });
        return;
      }
      if (conversationId === null || uploadingRef.current) return;
      uploadingRef.current = true;
      setUploading(true);
      try {
        const url = await uploadChatImage(file);
        await sendChatMessage(conversationId, `[image]${url}`);
        void load(true);
      } catch (failure) {
        const text = failure instanceof Error && failure.message ? failure.message : '未知错误';
        Modal.error({ title: '图片发送失败', content: text });
      } finally {
        uploadingRef.current = false;
        if (mounted.current) setUploading(false);
      }
    } finally {
      // The same file may be chosen again.
      chooser.value = '';
    }
  };

  const revoke = async (id: string | number) => {
    try {
      await revokeChatMessage(id);
    } catch {
      return;
    }
    if (mounted.current) setMessages((shown) => shown.filter((m) => m.id !== id));
  };

  const phone = typeof conversation?.counterpartyPhone === 'string' ? conversation.counterpartyPhone.trim() : '';
  const call = () => {
    const url = telUrl(phone);
    if (url !== null) openUrl(url).catch(() => undefined);
  };

  let area;
  if (conversationId === null) {
    area = <Empty description="会话不存在" style={{ marginTop: 80 }} />;
  } else if (loading) {
    area = (
      <Flex justify="center" style={{ marginTop: 80 }}>
        <Spin size="large" />
      </Flex>
    );
  } else if (error) {
    area = <Empty description={error} style={{ marginTop: 80 }} />;
  } else if (messages.length === 0) {
    area = <Empty description="暂无消息" style={{ marginTop: 80 }} />;
  } else {
    area = (
      <div style={{ maxWidth: 720, margin: '0 auto' }}>
        {messages.map((m, index) => {
          const own = ownSenderId !== null && m.senderUserId != null && String(m.senderUserId) === ownSenderId;
          return (
            <MessageBlock
              key={hasId(m) ? String(m.id) : `message-${index}`}
              message={m}
              own={own}
              onPreview={setPreviewUrl}
              onRevoke={() => (hasId(m) ? revoke(m.id) : Promise.resolve())}
            />
          );
        })}
        <div ref={listEnd} />
      </div>
    );
  }

  const title = conversation ? kindTitle(conversation.targetKind) : conversationId === null ? '沟通详情' : '加载中...';

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', gap: 12 }}>
      <Card size="small" styles={{ body: { display: 'flex', alignItems: 'center', gap: 8 } }}>
        <Button type="text" icon={<ArrowLeftOutlined />} onClick={() => void navigate('/chat')} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontWeight: 'bold', fontSize: 15 }}>{title}</div>
          {conversation && (
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {`与 ${conversation.counterpartyName ?? ''} 沟通中`}
            </Typography.Text>
          )}
        </div>
        {phone !== '' && (
          <Button size="small" icon={<PhoneOutlined />} onClick={call}>
            {phone}
          </Button>
        )}
      </Card>
      <div
        data-testid="chat-messages"
        style={{ flex: 1, minHeight: 0, overflowY: 'auto', background: '#f5f5f5', borderRadius: 8, padding: 16 }}
      >
        {area}
      </div>
      <Flex gap={8} align="flex-end">
        <Tooltip title="发送图片">
          <Button
            icon={<PlusOutlined />}
            loading={uploading}
            disabled={conversationId === null}
            aria-label="发送图片"
            onClick={() => fileInput.current?.click()}
          />
        </Tooltip>
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          data-testid="chat-image-input"
          style={{ display: 'none' }}
          onChange={(event) => void onFileChosen(event)}
        />
        <Input.TextArea
          value={input}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          autoSize={{ minRows: 1, maxRows: 4 }}
          placeholder="输入消息，按 Enter 发送"
          disabled={conversationId === null}
        />
        <Button
          type="primary"
          autoInsertSpace={false}
          loading={sending}
          disabled={input.trim() === ''}
          onClick={() => void send()}
        >
          发送
        </Button>
      </Flex>
      <Modal
        open={previewUrl !== null}
        footer={null}
        centered
        width="auto"
        style={{ maxWidth: '90vw' }}
        onCancel={() => setPreviewUrl(null)}
      >
        {previewUrl !== null && (
          <img src={previewUrl} alt="[图片]" style={{ display: 'block', maxWidth: '80vw', maxHeight: '80vh', margin: '0 auto' }} />
        )}
      </Modal>
    </div>
  );
}

export default function ChatConversationPage() {
  const { conversationId } = useParams();
  // A new id is a new conversation: its state and its timer start afresh.
  return <Conversation key={conversationId ?? ''} conversationId={conversationIdOf(conversationId)} />;
}
