// One order with its parties, times, fulfilment and items, and the actions the
// back end allows on it: accept, complete and cancel, each after a confirmation.
import { useCallback, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Button, Card, Descriptions, Modal, Space, Spin, Tag, Typography, message } from 'antd';
import DataTable from '@/components/DataTable';
import {
  ArrowLeftOutlined,
  CheckOutlined,
  CloseOutlined,
  CopyOutlined,
  ExclamationCircleOutlined,
  PhoneOutlined,
} from '@ant-design/icons';
import { postOrderAccept } from '@/api/orders';
import { useAlertRevisit } from '@/layout/alertVisit';
import { errorText } from '@/shared/failure';
import { formatDateTime, formatMoney } from '@/shared/format';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { fetchOrderDetail, postOrderCancel, postOrderComplete } from './api';
import { callPhone, copyPhone } from './phone';
import { offerTypeLabel, orderAmount, orderStatusColor } from './orderDetailLabels';
import { parseRouteId } from './routeId';
import type { OrderDetail, OrderItem } from './types';
import { themeColor } from '@/shared/themeColors';

interface OrderAction {
  title: string;
  content: (order: OrderDetail) => ReactNode;
  okText: string;
  cancelText: string;
  danger?: boolean;
  call: (id: number) => Promise<unknown>;
  success: string;
  fallback: string;
}

const ACCEPT: OrderAction = {
  title: '确认接单',
  content: (order) => (
    <div>
      <p>确认接单后，您将负责处理此订单。</p>
      <p>
        订单号：<strong>{order.orderNo}</strong>
      </p>
      <p>
        金额：<strong style={{ color: themeColor.error }}>{formatMoney(orderAmount(order) ?? 0)}</strong>
      </p>
    </div>
  ),
  okText: '确认接单',
  cancelText: '取消',
  call: postOrderAccept,
  success: '接单成功',
  fallback: '接单失败',
};

const COMPLETE: OrderAction = {
  title: '确认完成',
  content: () => '确认该订单已完成？此操作不可撤销。',
  okText: '确认完成',
  cancelText: '取消',
  call: postOrderComplete,
  success: '订单已完成',
  fallback: '操作失败',
};

const CANCEL: OrderAction = {
  title: '确认取消',
  content: () => '确认取消该订单？',
  okText: '确认取消',
  cancelText: '返回',
  danger: true,
  call: postOrderCancel,
  success: '订单已取消',
  fallback: '操作失败',
};

function NotFound() {
  return (
    <Card>
      <Typography.Text>订单不存在</Typography.Text>
    </Card>
  );
}

export default function OrderDetailPage() {
  const { id: raw } = useParams();
  const id = parseRouteId(raw);
  if (id === null) return <NotFound />;
  // Another id is another order: nothing held for the previous one may show under it.
  return <OrderDetail key={id} id={id} />;
}

// The three actions share one busy flag: one of them at a time.
const ACTING = 'order';

function OrderDetail({ id }: { id: number }) {
  const navigate = useNavigate();
  const [modal, modalHolder] = Modal.useModal();

  const fetchOrder = useCallback(() => fetchOrderDetail(id), [id]);
  const {
    data: order,
    loading,
    reload,
  } = useLoad<OrderDetail | null>(fetchOrder, {
    initial: null,
    onError: () => void message.error('加载订单详情失败'),
  });
  // An alert for this order while it is shown: ask again behind the order on screen, which
  // stays in place until the new answer replaces it.
  useAlertRevisit(() => void reload({ silent: true }));

  const acting = useAction((_key: typeof ACTING, action: OrderAction) => action.call(id), {
    onDone: (_value, _key, action) => {
      void message.success(action.success);
      void reload();
    },
    onFailed: (error, _key, action) => void message.error(errorText(error, action.fallback)),
  });
  const { run } = acting;

  const confirm = (action: OrderAction, held: OrderDetail) => {
    modal.confirm({
      title: action.title,
      icon: <ExclamationCircleOutlined />,
      content: action.content(held),
      okText: action.okText,
      cancelText: action.cancelText,
      okButtonProps: { danger: action.danger, autoInsertSpace: false },
      cancelButtonProps: { autoInsertSpace: false },
      // The dialog waits for the request and closes after it; its OK button takes no second
      // click meanwhile, and the order's action is in flight once.
      onOk: async () => {
        await run(ACTING, action);
      },
    });
  };

  let body: ReactNode;
  if (loading) {
    body = (
      <div style={{ display: 'flex', justifyContent: 'center', padding: 80 }}>
        <Spin size="large" />
      </div>
    );
  } else if (order === null) {
    body = <NotFound />;
  } else {
    body = (
      <OrderView order={order} busy={acting.busy} back={() => navigate(-1)} act={(action) => confirm(action, order)} />
    );
  }
  return (
    <>
      {modalHolder}
      {body}
    </>
  );
}

function Phone({ phone, copiedText }: { phone: string | null | undefined; copiedText: string }) {
  if (!phone) return <>-</>;
  return (
    <Space size={4} wrap>
      <span>{phone}</span>
      <Button
        autoInsertSpace={false}
        type="link"
        size="small"
        icon={<CopyOutlined />}
        onClick={() => copyPhone(phone, copiedText)}
      >
        复制
      </Button>
      <Button
        autoInsertSpace={false}
        type="link"
        size="small"
        icon={<PhoneOutlined />}
        onClick={() => callPhone(phone)}
      >
        拨打
      </Button>
    </Space>
  );
}

const ITEM_COLUMNS = [
  {
    title: '商品图',
    dataIndex: 'imageUrl',
    width: 80,
    render: (url: string | null | undefined) =>
      url ? (
        <img src={url} alt="" style={{ width: 48, height: 48, objectFit: 'cover', borderRadius: 4 }} />
      ) : (
        <div
          style={{
            width: 48,
            height: 48,
            borderRadius: 4,
            background: '#f5f5f5',
            color: '#bfbfbf',
            fontSize: 12,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          无图
        </div>
      ),
  },
  { title: '商品名称', dataIndex: 'title', width: 280, ellipsis: true },
  {
    title: '类型',
    dataIndex: 'offerType',
    width: 100,
    render: (type: string | null | undefined) => <Tag>{offerTypeLabel(type)}</Tag>,
  },
  { title: '数量', dataIndex: 'quantity', width: 80 },
  {
    title: '单价',
    dataIndex: 'unitPrice',
    width: 100,
    render: (value: number | null | undefined) => formatMoney(value),
  },
  { title: '小计', dataIndex: 'price', width: 100, render: (value: number | null | undefined) => formatMoney(value) },
];

interface OrderViewProps {
  order: OrderDetail;
  busy: boolean;
  back: () => void;
  act: (action: OrderAction) => void;
}

function OrderView({ order, busy, back, act }: OrderViewProps) {
  const permissions = order.permissions ?? {};
  const actions = (
    <Space>
      {permissions.canAccept === true && (
        <Button
          autoInsertSpace={false}
          type="primary"
          icon={<CheckOutlined />}
          loading={busy}
          onClick={() => act(ACCEPT)}
        >
          接单
        </Button>
      )}
      {permissions.canMerchantComplete === true && (
        <Button
          autoInsertSpace={false}
          type="primary"
          icon={<CheckOutlined />}
          loading={busy}
          onClick={() => act(COMPLETE)}
        >
          完成订单
        </Button>
      )}
      {permissions.canCancel === true && (
        <Button autoInsertSpace={false} danger icon={<CloseOutlined />} loading={busy} onClick={() => act(CANCEL)}>
          取消订单
        </Button>
      )}
    </Space>
  );
  const items = order.items ?? [];
  return (
    <div data-testid="order-detail" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div>
        <Button
          autoInsertSpace={false}
          type="link"
          icon={<ArrowLeftOutlined />}
          onClick={back}
          style={{ paddingLeft: 0 }}
        >
          返回列表
        </Button>
      </div>
      <Card
        title={
          <Space>
            <Typography.Title level={5} style={{ margin: 0 }}>
              订单详情
            </Typography.Title>
            <Tag color={orderStatusColor(order.displayStatus, true)}>{order.displayStatus}</Tag>
          </Space>
        }
        extra={actions}
      >
        <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <Descriptions title="基本信息" bordered column={2} size="small">
            <Descriptions.Item label="订单编号">{order.orderNo}</Descriptions.Item>
            <Descriptions.Item label="订单类型">
              <Tag>{offerTypeLabel(order.offerType)}</Tag>
            </Descriptions.Item>
            <Descriptions.Item label="订单状态">
              <Tag color={orderStatusColor(order.displayStatus, false)}>{order.displayStatus}</Tag>
            </Descriptions.Item>
            <Descriptions.Item label="金额">
              <span style={{ color: themeColor.error, fontWeight: 600, fontSize: 16 }}>
                {formatMoney(orderAmount(order))}
              </span>
            </Descriptions.Item>
            <Descriptions.Item label="产品名称" span={2}>
              <Typography.Text strong>{order.title || order.offerName || '-'}</Typography.Text>
            </Descriptions.Item>
          </Descriptions>
          <Descriptions title="交易双方" bordered column={2} size="small">
            <Descriptions.Item label="买家">
              <Typography.Text strong>{order.buyerName || '-'}</Typography.Text>
            </Descriptions.Item>
            <Descriptions.Item label="买家电话">
              <Phone phone={order.buyerPhone} copiedText="已复制买家电话" />
            </Descriptions.Item>
            <Descriptions.Item label="卖家">
              <Typography.Text strong>{order.sellerName || order.businessName || '-'}</Typography.Text>
            </Descriptions.Item>
            <Descriptions.Item label="卖家电话">
              <Phone phone={order.sellerPhone} copiedText="已复制卖家电话" />
            </Descriptions.Item>
          </Descriptions>
          <Descriptions title="时间记录" bordered column={2} size="small">
            <Descriptions.Item label="创建时间">{formatDateTime(order.createdAt)}</Descriptions.Item>
            <Descriptions.Item label="付款时间">{formatDateTime(order.paidAt)}</Descriptions.Item>
            <Descriptions.Item label="接单时间">{formatDateTime(order.acceptedAt)}</Descriptions.Item>
            <Descriptions.Item label="完成时间">{formatDateTime(order.completedAt)}</Descriptions.Item>
          </Descriptions>
          {order.fulfillment && (
            <Descriptions title="履约信息" bordered column={2} size="small">
              <Descriptions.Item label="配送模式">{order.fulfillment.deliveryMode || '-'}</Descriptions.Item>
              <Descriptions.Item label="履约状态">{order.fulfillment.displayStatus || '-'}</Descriptions.Item>
            </Descriptions>
          )}
          {items.length > 0 && (
            <div>
              <Typography.Title level={5}>商品列表</Typography.Title>
              <DataTable<OrderItem & { position: number }>
                size="small"
                pagination={false}
                rowKey={(item) => (item.offerId === undefined ? `#${item.position}` : String(item.offerId))}
                columns={ITEM_COLUMNS}
                dataSource={items.map((item, index) => ({ ...item, position: index + 1 }))}
              />
            </div>
          )}
        </div>
      </Card>
    </div>
  );
}
