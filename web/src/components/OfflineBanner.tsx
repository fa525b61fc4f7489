import { useEffect, useState } from 'react';
import { Alert } from 'antd';
import { WifiOutlined } from '@ant-design/icons';

/** A warning across the page while the browser reports no network. */
export default function OfflineBanner() {
  const [online, setOnline] = useState(() => navigator.onLine);

  useEffect(() => {
    const goOnline = () => setOnline(true);
    const goOffline = () => setOnline(false);
    window.addEventListener('online', goOnline);
    window.addEventListener('offline', goOffline);
    return () => {
      window.removeEventListener('online', goOnline);
      window.removeEventListener('offline', goOffline);
    };
  }, []);

  if (online) return null;
  return (
    <Alert
      banner
      type="warning"
      showIcon
      icon={<WifiOutlined />}
      title="当前网络不可用，数据可能已过时"
      style={{ borderRadius: 0, marginBottom: 0 }}
    />
  );
}
