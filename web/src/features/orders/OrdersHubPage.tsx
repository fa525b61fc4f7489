// The station master's to-do hub: entrust orders, the purchase list, service orders
// and idle goods waiting for the check. A tab mounts when first chosen and keeps its
// filter, page and data while the hub is shown.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { Tabs, Typography } from 'antd';
import { ClockCircleOutlined, ShoppingCartOutlined, TagsOutlined } from '@ant-design/icons';
import OfflineBanner from '@/components/OfflineBanner';
import EntrustOrdersTab from './EntrustOrdersTab';
import IdleVerifyTab from './IdleVerifyTab';
import ServiceOrdersTab from './ServiceOrdersTab';

const PURCHASE_LIST = 'purchase-list';

const TABS = [
  { key: 'entrust', icon: <ShoppingCartOutlined />, label: '代买委托', children: <EntrustOrdersTab /> },
  // Not a tab of its own: choosing it opens the purchase list page.
  { key: PURCHASE_LIST, icon: <ShoppingCartOutlined />, label: '采购清单', children: null },
  { key: 'service', icon: <ClockCircleOutlined />, label: '家政服务订单', children: <ServiceOrdersTab /> },
  { key: 'idle', icon: <TagsOutlined />, label: '闲物核验', children: <IdleVerifyTab /> },
];

export default function OrdersHubPage() {
  const navigate = useNavigate();
  const [active, setActive] = useState('entrust');

  const choose = (key: string) => {
    if (key === PURCHASE_LIST) navigate('/purchase-list');
    else setActive(key);
  };

  return (
    <div data-testid="orders-hub">
      <OfflineBanner />
      <Typography.Title level={4} style={{ marginTop: 16, marginBottom: 4 }}>
        待办处理
      </Typography.Title>
      <Typography.Text type="secondary">扫码核销 · 委托单管理 · 家政服务 · 闲物核验</Typography.Text>
      <Tabs activeKey={active} onChange={choose} items={TABS} style={{ marginTop: 12 }} />
    </div>
  );
}
