// One conversation: its messages, reloaded every 15 s while shown, and the input bar.
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Button, Card, Empty, Flex, Input, Modal, Popconfirm, Spin, Tooltip, Typography } from 'antd';
import { ArrowLeftOutlined, PhoneOutlined, PlusOutlined } from '@ant-design/icons';
import { ApiError } from '@/api/client';
import { openUrl } from '@/host/commands';
import { errorText } from '@/shared/failure';
import { telUrl } from '@/shared/phone';
import { useAction, useCurrent } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { useAuthStore } from '@/stores/useAuthStore';
import { useChatStore } from '@/stores/useChatStore';
import {
  conversationIdOf,
  kindTitle,
  messageBody,
  messageTime,
  ownSenderIdOf,
  type ChatMessage,
  type ConversationInfo,
} from '@/features/chat/chatText';
import { getChatMessages, revokeChatMessage, sendChatMessage, uploadChatImage } from '@/features/chat/api';
import { themeColor } from '@/shared/themeColors';

const RELOAD_MS = 15_000;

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
    ? { background: themeColor.primary, color: '#fff', border: 'none', borderRadius: '12px 4px 12px 12px' }
    : {
        background: '#fff',
        color: 'rgba(0, 0, 0, 0.88)',
        border: '1px solid #f0f0f0',
        borderRadius: '4px 12px 12px 12px',
      };
  return (
    <div
      data-testid="chat-message"
      data-own={own}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: own ? 'flex-end' : 'flex-start',
        marginBottom: 12,
      }}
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
            <Button type="text" size="small" style={{ color: themeColor.error, opacity: hover ? 1 : 0, flex: 'none' }}>
              撤回
            </Button>
          </Popconfirm>
        )}
      </Flex>
    </div>
  );
}

interface Shown {
  messages: ChatMessage[];
  conversation: ConversationInfo | null;
}

const NOTHING_SHOWN: Shown = { messages: [], conversation: null };
// The send and the image each run once at a time; a revoke runs per message.
const SEND = 'send';
const IMAGE = 'image';

function Conversation({ conversationId }: { conversationId: number | null }) {
  const navigate = useNavigate();
  const currentUser = useCurrent(useAuthStore((s) => s.user));
  const [input, setInput] = useState('');
  const currentInput = useCurrent(input);
  const [error, setError] = useState<string | null>(null);
  const [ownSenderId, setOwnSenderId] = useState<string | null>(null);
  const [previewUrl, setPreviewUrl] = useState<string | null>(null);

  const shownCount = useRef(-1);
  // Whether the latest request was asked for silently: a silent one fails without a trace.
  const silentLatest = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const listEnd = useRef<HTMLDivElement>(null);

  const fetchShown = useCallback(async (): Promise<Shown> => {
    return getChatMessages(conversationId as number);
  }, [conversationId]);

  // Only the latest request's list is shown: a reload asked for before a send, an image or a
  // revoke answers with a list from before it.
  const shown = useLoad(fetchShown, {
    initial: NOTHING_SHOWN,
    enabled: conversationId !== null,
    onData: ({ messages: items, conversation: info }) => {
      if (items.length > 0) {
        const own = ownSenderIdOf(items, currentUser(), info?.counterpartyName);
        if (own !== null) setOwnSenderId(own);
      }
      setError(null);
      // Showing a conversation marks it read at the back end, and a send changes its preview:
      // the list and its badges follow now rather than at their next poll.
      if (items.length !== shownCount.current) void useChatStore.getState().fetchConversations();
      shownCount.current = items.length;
    },
    onError: (failure) => {
      if (!silentLatest.current)
        setError(failure instanceof ApiError && failure.message ? failure.message : '加载失败');
    },
  });
  const { reload, setData, loading } = shown;
  const { messages, conversation } = shown.data;

  const reloadSilently = useCallback(() => {
    silentLatest.current = true;
    void reload({ silent: true });
  }, [reload]);

  useEffect(() => {
    if (conversationId === null) return;
    const timer = setInterval(reloadSilently, RELOAD_MS);
    return () => clearInterval(timer);
  }, [conversationId, reloadSilently]);

  useEffect(() => {
    listEnd.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages.length]);

  const sending = useAction(
    (_key: typeof SEND, id: number, text: string, _typed: string) => sendChatMessage(id, text),
    {
      onDone: (_value, _key, _id, _text, typed) => {
        // What was typed since the send stays for the next one.
        if (currentInput() === typed) setInput('');
        reloadSilently();
      },
      // A failure leaves the typed text for another try.
    },
  );

  const send = () => {
    const text = input.trim();
    if (text === '' || conversationId === null) return;
    void sending.run(SEND, conversationId, text, input);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    // This Enter confirms an input method's candidate; the text is not finished yet.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    send();
  };

  const imaging = useAction(
    async (_key: typeof IMAGE, id: number, file: File) => {
      const url = await uploadChatImage(file);
      await sendChatMessage(id, `[image]${url}`);
    },
    {
      onDone: reloadSilently,
      onFailed: (failure) => void Modal.error({ title: '图片发送失败', content: errorText(failure) }),
    },
  );

  const onFileChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const chooser = event.target;
    const file = chooser.files?.[0];
    if (file === undefined) return;
    try {
      if (!file.type.startsWith('image/')) {
        Modal.warning({ title: '仅支持图片文件', content: '请选择 jpg、png 或 gif 格式的图片' });
        return;
      }
      if (conversationId === null) return;
      await imaging.run(IMAGE, conversationId, file);
    } finally {
      // The same file may be chosen again.
      chooser.value = '';
    }
  };

  // A failed revoke changes nothing. A done one leaves the list at once, and a reload overtakes
  // any list asked for before it, which would still hold the message.
  const revoking = useAction((id: string | number) => revokeChatMessage(id), {
    onDone: (_value, id) => {
      setData((was) => ({ ...was, messages: was.messages.filter((m) => m.id !== id) }));
      reloadSilently();
    },
  });
  const revoke = async (id: string | number) => {
    await revoking.run(id);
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
            loading={imaging.isBusy(IMAGE)}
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
          loading={sending.isBusy(SEND)}
          disabled={input.trim() === ''}
          onClick={send}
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
          <img
            src={previewUrl}
            alt="[图片]"
            style={{ display: 'block', maxWidth: '80vw', maxHeight: '80vh', margin: '0 auto' }}
          />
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
