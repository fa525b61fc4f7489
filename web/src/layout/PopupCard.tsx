// One in-app pop-up card, with quick actions on order alerts.
import { useEffect, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Button, Modal, Radio, Spin, message } from 'antd';
import {
  AuditOutlined,
  BellOutlined,
  CarOutlined,
  CloseOutlined,
  CopyOutlined,
  DollarOutlined,
  InfoCircleOutlined,
  MessageOutlined,
  PhoneOutlined,
  ShoppingCartOutlined,
  TagOutlined,
} from '@ant-design/icons';
import { ApiError } from '@/api/client';
import {
  assignOrderProvider,
  getAssignableProviders,
  getOrderContacts,
  postOrderAccept,
  type AssignableProvider,
} from '@/api/orders';
import { resolveNotificationRoute } from '@/services/notificationRoute';
import { useLatestRequest } from '@/shared/useLoad';
import type { PopupItem } from '@/stores/usePopupStore';
import { useOrderStore } from '@/stores/useOrderStore';
import { useOpenAlertTarget } from '@/layout/alertVisit';

interface PopupStyle {
  icon: ReactNode;
  color: string;
  label: string;
}

const BLUE = '#1677ff';
const GREY = '#8c8c8c';

export function popupStyle(type: string, sceneKey?: string): PopupStyle {
  switch (type) {
    case 'new_order':
      return { icon: <ShoppingCartOutlined />, color: BLUE, label: '新订单' };
    case 'chat':
      return { icon: <MessageOutlined />, color: '#52c41a', label: '新消息' };
    case 'income':
      return { icon: <DollarOutlined />, color: '#faad14', label: '财务通知' };
    case 'fee_change':
      return { icon: <DollarOutlined />, color: '#faad14', label: '费率变更' };
    case 'audit':
      return { icon: <AuditOutlined />, color: '#722ed1', label: '审核通知' };
    case 'system':
      return { icon: <BellOutlined />, color: GREY, label: '系统通知' };
    case 'order_status': {
      const scene = (sceneKey ?? '').toLowerCase();
      if (scene.includes('entrust') || scene.includes('proxy_purchase'))
        return { icon: <ShoppingCartOutlined />, color: BLUE, label: '代买更新' };
      if (scene.includes('consignment') || scene.includes('idle'))
        return { icon: <TagOutlined />, color: '#eb2f96', label: '闲物更新' };
      if (scene.includes('service')) return { icon: <CarOutlined />, color: '#13c2c2', label: '服务更新' };
      return { icon: <ShoppingCartOutlined />, color: BLUE, label: '订单更新' };
    }
    default:
      return { icon: <InfoCircleOutlined />, color: GREY, label: '通知' };
  }
}

export function ageText(createdAt: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - createdAt) / 1000));
  if (seconds < 60) return '刚刚';
  if (seconds < 3600) return `${Math.floor(seconds / 60)} 分钟前`;
  return `${Math.floor(seconds / 3600)} 小时前`;
}

const errorText = (error: unknown, fallback: string) =>
  error instanceof ApiError || (error instanceof Error && error.message) ? error.message : fallback;

const stop = (event: MouseEvent) => event.stopPropagation();

/**
 * Writes the number to the clipboard. The engine may give the page no clipboard at all; then,
 * as when the write is refused, the number itself is shown so it can be copied by hand.
 */
function copyPhone(phone: string) {
  const showNumber = () => void message.info(phone);
  const clipboard = typeof navigator === 'undefined' ? undefined : (navigator.clipboard as Clipboard | undefined);
  if (typeof clipboard?.writeText !== 'function') {
    showNumber();
    return;
  }
  let writing: Promise<void>;
  try {
    writing = clipboard.writeText(phone);
  } catch {
    showNumber();
    return;
  }
  writing.then(() => void message.success('已复制'), showNumber);
}

// The card reads its item defensively: whatever a field holds, it renders a text or nothing.
const text = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');
const idOf = (value: unknown): string | number | undefined =>
  (typeof value === 'string' && value !== '') || (typeof value === 'number' && Number.isFinite(value)) ? value : undefined;

export interface PopupCardProps {
  item: PopupItem;
  onDismiss: (id: string) => void;
}

export function PopupCard({ item, onDismiss }: PopupCardProps) {
  const navigate = useNavigate();
  const openTarget = useOpenAlertTarget();
  const type = text(item.type);
  const sceneKey = text(item.sceneKey);
  const title = text(item.title);
  const content = text(item.content);
  const targetId = idOf(item.targetId);
  const style = popupStyle(type, sceneKey);
  const route = resolveNotificationRoute({ type, sceneKey, targetKind: text(item.targetKind), targetId });
  const scene = sceneKey.toLowerCase();
  const isOrder = type === 'new_order' || type === 'order_status';
  const isSellerNew = isOrder && scene.includes('seller_new_order');
  const hasTarget = targetId !== undefined;
  const [phones, setPhones] = useState<{ buyer?: string; seller?: string } | null>(null);
  const [accepting, setAccepting] = useState(false);
  const [assignOpen, setAssignOpen] = useState(false);
  // Null while the list of the latest opening is on its way.
  const [providers, setProviders] = useState<AssignableProvider[] | null>(null);
  const beginProviderLoad = useLatestRequest();
  const [chosen, setChosen] = useState<AssignableProvider['userId'] | null>(null);
  const [assigning, setAssigning] = useState(false);

  useEffect(() => {
    if (!isOrder || targetId === undefined) return;
    let live = true;
    setPhones(null);
    getOrderContacts(targetId)
      .then((order) => {
        if (live) setPhones({ buyer: text(order.buyerPhone), seller: text(order.sellerPhone) });
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [isOrder, targetId]);

  const dismiss = () => onDismiss(item.id);
  const open = () => {
    openTarget(route);
    dismiss();
  };

  const accept = async () => {
    if (accepting || targetId === undefined) return;
    setAccepting(true);
    try {
      await postOrderAccept(targetId);
      void message.success('已接单');
      void useOrderStore.getState().fetchPendingCount();
      dismiss();
    } catch (error) {
      void message.error(errorText(error, '接单失败'));
    } finally {
      setAccepting(false);
    }
  };

  // The order id goes into the request path as one segment, so a text id is sent as it is.
  const openAssign = () => {
    if (targetId === undefined) return;
    // Only the latest opening's answer fills the list; one for an earlier opening is dropped.
    const current = beginProviderLoad();
    setChosen(null);
    setProviders(null);
    setAssignOpen(true);
    getAssignableProviders(targetId).then(
      (answer) => {
        if (current()) setProviders(answer);
      },
      () => {
        if (!current()) return;
        setProviders([]);
        void message.error('加载服务方失败');
      },
    );
  };

  const closeAssign = () => {
    // A list still on its way belongs to a dialog that is gone.
    beginProviderLoad();
    setAssignOpen(false);
  };

  const confirmAssign = async () => {
    if (chosen === null || targetId === undefined) return;
    setAssigning(true);
    try {
      await assignOrderProvider(targetId, chosen);
      void message.success('已指派服务方，请等待对方接单');
      setAssignOpen(false);
      void useOrderStore.getState().fetchPendingCount();
      dismiss();
    } catch (error) {
      // The dialog stays, so the choice can be confirmed again or changed.
      void message.error(errorText(error, '指派失败'));
    } finally {
      setAssigning(false);
    }
  };

  const phoneRow = (label: string, phone?: string) =>
    phone ? (
      <div style={{ fontSize: 12, color: '#595959' }}>
        <PhoneOutlined /> {label} {phone}{' '}
        <CopyOutlined
          aria-label={`复制${label}电话`}
          onClick={(event) => {
            stop(event);
            copyPhone(phone);
          }}
        />
      </div>
    ) : null;

  const card: CSSProperties = {
    background: '#fff',
    maxWidth: 360,
    borderRadius: 10,
    boxShadow: '0 6px 16px rgba(0, 0, 0, 0.12)',
    borderLeft: `4px solid ${style.color}`,
    animation: 'popup-slide-in 0.3s ease-out',
    cursor: 'pointer',
    padding: '12px 28px 12px 12px',
    display: 'flex',
    gap: 10,
    position: 'relative',
  };
  const line: CSSProperties = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' };

  return (
    <div role="article" style={card} onClick={open}>
      <span style={{ fontSize: 18, color: style.color }}>{style.icon}</span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between' }}>
          <span style={{ fontSize: 12, fontWeight: 'bold', color: style.color }}>{style.label}</span>
          <span style={{ fontSize: 11, color: '#bfbfbf' }}>{ageText(Number(item.createdAt) || Date.now(), Date.now())}</span>
        </div>
        <div style={{ ...line, fontSize: 14, fontWeight: 'bold' }}>{title}</div>
        {content ? <div style={{ ...line, fontSize: 12, color: GREY }}>{content}</div> : null}
        {isOrder && phones ? (
          <>
            {phoneRow('买家', phones.buyer)}
            {phoneRow('卖家', phones.seller)}
          </>
        ) : null}
        {isOrder ? (
          <div style={{ display: 'flex', gap: 6, marginTop: 8, flexWrap: 'wrap' }} onClick={stop}>
            {isSellerNew ? (
              <Button type="primary" size="small" autoInsertSpace={false} disabled={accepting} onClick={() => void accept()}>
                {accepting ? '接单中…' : '接单'}
              </Button>
            ) : (
              <>
                <Button size="small" onClick={open}>
                  查看详情
                </Button>
                {scene.includes('station_new_order') && hasTarget ? (
                  <Button size="small" onClick={openAssign}>
                    指派服务方
                  </Button>
                ) : null}
                <Button
                  size="small"
                  onClick={() => {
                    navigate('/chat');
                    dismiss();
                  }}
                >
                  联系服务方
                </Button>
              </>
            )}
            <Button size="small" type="text" autoInsertSpace={false} onClick={dismiss}>
              稍后
            </Button>
          </div>
        ) : null}
      </div>
      <CloseOutlined
        aria-label="关闭"
        style={{ position: 'absolute', top: 8, right: 8, fontSize: 10, color: '#bfbfbf' }}
        onClick={(event) => {
          stop(event);
          dismiss();
        }}
      />
      {hasTarget ? (
        <div onClick={stop}>
          <Modal
            open={assignOpen}
            title="指派服务方（沟通后可随时转单）"
            okText="确认指派"
            cancelText="取消"
            okButtonProps={{ disabled: chosen === null }}
            confirmLoading={assigning}
            onOk={() => void confirmAssign()}
            onCancel={closeAssign}
            modalRender={(node) => <div onClick={stop}>{node}</div>}
          >
            {providers === null ? (
              <div role="status" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '12px 0' }}>
                <Spin size="small" /> 加载中...
              </div>
            ) : providers.length === 0 ? (
              <div>该站点暂无可用服务方</div>
            ) : (
              <Radio.Group value={chosen} onChange={(event) => setChosen(event.target.value)} style={{ width: '100%' }}>
                {providers.map((provider) => (
                  <div
                    key={String(provider.userId)}
                    onClick={() => setChosen(provider.userId)}
                    style={{
                      display: 'flex',
                      justifyContent: 'space-between',
                      padding: '6px 8px',
                      background: chosen === provider.userId ? '#e6f4ff' : undefined,
                    }}
                  >
                    <Radio value={provider.userId}>
                      {provider.displayName}
                      {provider.businessType ? `（${provider.businessType}）` : ''}
                    </Radio>
                    {provider.phone ? <span>{provider.phone}</span> : null}
                  </div>
                ))}
              </Radio.Group>
            )}
          </Modal>
        </div>
      ) : null}
    </div>
  );
}
