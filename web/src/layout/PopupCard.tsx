// One in-app pop-up card, with quick actions on order alerts: the orders bring those actions'
// rules and requests (`PopupOrdersContext`), the card draws them.
import { useCallback, useContext, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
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
import { resolveNotificationRoute } from '@/services/notificationRoute';
import { errorText } from '@/shared/failure';
import type { Id } from '@/shared/read';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import type { PopupItem } from '@/stores/usePopupStore';
import { useOpenAlertTarget } from '@/layout/alertVisit';
import { PopupOrdersContext, type PopupOrders, type PopupProvider } from '@/layout/popupOrders';
import { themeColor } from '@/shared/themeColors';

interface PopupStyle {
  icon: ReactNode;
  color: string;
  label: string;
}

const BLUE = themeColor.primary;
const GREY = '#8c8c8c';

export function popupStyle(type: string, sceneKey?: string): PopupStyle {
  switch (type) {
    case 'new_order':
      return { icon: <ShoppingCartOutlined />, color: BLUE, label: '新订单' };
    case 'chat':
      return { icon: <MessageOutlined />, color: themeColor.success, label: '新消息' };
    case 'income':
      return { icon: <DollarOutlined />, color: themeColor.warning, label: '财务通知' };
    case 'fee_change':
      return { icon: <DollarOutlined />, color: themeColor.warning, label: '费率变更' };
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
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
const idOf = (value: unknown): Id | undefined =>
  (typeof value === 'string' && value !== '') || (typeof value === 'number' && Number.isFinite(value))
    ? value
    : undefined;

// An order request fails with the API client's errors; anything else has no text of its own.
const failure = (error: unknown, fallback: string) => errorText(error instanceof Error ? error : undefined, fallback);

const NO_ORDERS = () => Promise.reject(new Error('no order actions'));

/**
 * The order actions of one card: the phones, accepting, and the assign dialog. Only the latest
 * opening's provider list fills the dialog; one for an earlier opening, or for a dialog that is
 * gone, is dropped.
 */
function usePopupOrder(orders: PopupOrders | null, orderId: Id | undefined, dismiss: () => void) {
  const fetchPhones = useCallback(
    () => (orders === null || orderId === undefined ? NO_ORDERS() : orders.phones(orderId)),
    [orders, orderId],
  );
  const phones = useLoad<{ buyer: string; seller: string } | null>(fetchPhones, {
    initial: null,
    enabled: orders !== null && orderId !== undefined,
  });

  const accepting = useAction((id: Id) => (orders === null ? NO_ORDERS() : orders.accept(id)), {
    onDone: () => {
      void message.success('已接单');
      dismiss();
    },
    onFailed: (error) => void message.error(failure(error, '接单失败')),
  });

  const [assignOpen, setAssignOpen] = useState(false);
  // The dialog is built the first time it opens and kept after (it animates its closing): most
  // cards never open it, and each card renders as an order comes in.
  const [assignBuilt, setAssignBuilt] = useState(false);
  const [chosen, setChosen] = useState<PopupProvider['userId'] | null>(null);
  const fetchProviders = useCallback(
    () => (orders === null || orderId === undefined ? NO_ORDERS() : orders.providers(orderId)),
    [orders, orderId],
  );
  // Null while the list of the latest opening is on its way; closing drops a list on its way.
  const providers = useLoad<PopupProvider[] | null>(fetchProviders, {
    initial: null,
    enabled: assignOpen,
    onError: () => {
      providers.setData([]);
      void message.error('加载服务方失败');
    },
  });
  const openAssign = () => {
    if (orderId === undefined) return;
    setChosen(null);
    providers.setData(null);
    setAssignBuilt(true);
    setAssignOpen(true);
  };

  const assigning = useAction(
    (id: Id, providerId: Id) => (orders === null ? NO_ORDERS() : orders.assign(id, providerId)),
    {
      onDone: () => {
        void message.success('已指派服务方，请等待对方接单');
        setAssignOpen(false);
        dismiss();
      },
      // The dialog stays, so the choice can be confirmed again or changed.
      onFailed: (error) => void message.error(failure(error, '指派失败')),
    },
  );

  return {
    phones: phones.data,
    accepting: accepting.busy,
    accept: () => {
      if (orderId !== undefined) void accepting.run(orderId);
    },
    assignOpen,
    assignBuilt,
    openAssign,
    closeAssign: () => setAssignOpen(false),
    providers: providers.data,
    chosen,
    choose: setChosen,
    assigning: assigning.busy,
    confirmAssign: () => {
      if (chosen !== null && orderId !== undefined) void assigning.run(orderId, chosen);
    },
  };
}

export interface PopupCardProps {
  item: PopupItem;
  onDismiss: (id: string) => void;
}

export function PopupCard({ item, onDismiss }: PopupCardProps) {
  const navigate = useNavigate();
  const openTarget = useOpenAlertTarget();
  const orders = useContext(PopupOrdersContext);
  const type = text(item.type);
  const sceneKey = text(item.sceneKey);
  const title = text(item.title);
  const content = text(item.content);
  const targetId = idOf(item.targetId);
  const style = popupStyle(type, sceneKey);
  const route = resolveNotificationRoute({ type, sceneKey, targetKind: text(item.targetKind), targetId });
  const row = orders === null ? null : orders.rowOf(type, sceneKey);
  const isOrder = row !== null;
  const hasTarget = targetId !== undefined;

  const dismiss = () => onDismiss(item.id);
  const open = () => {
    openTarget(route);
    dismiss();
  };
  const order = usePopupOrder(isOrder ? orders : null, targetId, dismiss);
  const { phones, accepting, providers, chosen } = order;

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
          <span style={{ fontSize: 11, color: '#bfbfbf' }}>
            {ageText(Number(item.createdAt) || Date.now(), Date.now())}
          </span>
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
            {row === 'accept' ? (
              <Button type="primary" size="small" autoInsertSpace={false} disabled={accepting} onClick={order.accept}>
                {accepting ? '接单中…' : '接单'}
              </Button>
            ) : (
              <>
                <Button size="small" onClick={open}>
                  查看详情
                </Button>
                {row === 'assign' && hasTarget ? (
                  <Button size="small" onClick={order.openAssign}>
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
          {order.assignBuilt ? (
            <Modal
              title="指派服务方（沟通后可随时转单）"
              okText="确认指派"
              cancelText="取消"
              open={order.assignOpen}
              okButtonProps={{ disabled: chosen === null }}
              confirmLoading={order.assigning}
              onOk={order.confirmAssign}
              onCancel={order.closeAssign}
              modalRender={(node) => <div onClick={stop}>{node}</div>}
            >
              {providers === null ? (
                <div role="status" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '12px 0' }}>
                  <Spin size="small" /> 加载中...
                </div>
              ) : providers.length === 0 ? (
                <div>该站点暂无可用服务方</div>
              ) : (
                <Radio.Group
                  value={chosen}
                  onChange={(event) => order.choose(event.target.value)}
                  style={{ width: '100%' }}
                >
                  {providers.map((provider) => (
                    <div
                      key={String(provider.userId)}
                      onClick={() => order.choose(provider.userId)}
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
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
