import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Typography } from 'antd';
import { getOrders } from '@/api/orders';
import { getAppVersion } from '@/host/commands';
import { useAuthStore } from '@/stores/useAuthStore';
import { themeColor } from '@/shared/themeColors';

export type HealthCheckStatus = 'pending' | 'checking' | 'pass' | 'fail';

export interface HealthCheckItem {
  label: string;
  status: HealthCheckStatus;
  detail?: string;
}

const LABELS = ['Token 可用性', '功能 API 可用性', 'IPC 通信'] as const;

const itemsAll = (status: HealthCheckStatus): HealthCheckItem[] => LABELS.map((label) => ({ label, status }));

function failureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || '未知错误';
}

// The order list doubles as the probe of the feature API.
const probeOrders = () => getOrders({ pageSize: 1 });

interface Props {
  children: ReactNode;
  onNeedLogin: () => void;
}

export default function HealthCheckGate({ children, onNeedLogin }: Props) {
  const token = useAuthStore((s) => s.token);
  const loading = useAuthStore((s) => s.loading);
  const logout = useAuthStore((s) => s.logout);
  const [items, setItems] = useState<HealthCheckItem[]>(() => itemsAll('pending'));
  const [allPassed, setAllPassed] = useState(false);
  const [needLogin, setNeedLogin] = useState(false);
  const onNeedLoginRef = useRef(onNeedLogin);
  onNeedLoginRef.current = onNeedLogin;

  const mark = (index: number, status: HealthCheckStatus, detail?: string) =>
    setItems((prev) => prev.map((item, i) => (i === index ? { ...item, status, detail } : item)));

  const run = useCallback(async () => {
    setAllPassed(false);
    setNeedLogin(false);
    if (loading) {
      setItems(itemsAll('pending'));
      return;
    }
    setItems(itemsAll('checking'));

    if (!token) {
      mark(0, 'fail', '未检测到有效 Token，请重新登录');
      setNeedLogin(true);
      void logout();
      onNeedLoginRef.current();
      return;
    }
    mark(0, 'pass');

    let passed = true;
    try {
      await probeOrders();
      mark(1, 'pass');
    } catch (error) {
      passed = false;
      mark(1, 'fail', `功能 API 不可用：${failureText(error)}`);
    }
    try {
      await getAppVersion();
      mark(2, 'pass');
    } catch (error) {
      passed = false;
      mark(2, 'fail', `IPC 通信失败：${failureText(error)}`);
    }
    if (passed) setAllPassed(true);
  }, [token, loading, logout]);

  useEffect(() => {
    void run();
  }, [run]);

  // Without a token the outcome is the login page. The pages go at once, not after the checks
  // have run again: for that moment the route table's own login page would mount beside the
  // one the app root shows for the gate, and each would start a QR login.
  if (needLogin || (!loading && token === null)) return null;
  if (allPassed) return <>{children}</>;

  const failed = items.find((item) => item.status === 'fail');
  return (
    <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <div style={{ width: 360 }}>
        <Typography.Title level={4}>健康自检</Typography.Title>
        <ul aria-label="自检项目" style={{ listStyle: 'none', padding: 0, margin: '16px 0' }}>
          {items.map((item) => (
            <li key={item.label} style={{ display: 'flex', justifyContent: 'space-between', padding: '6px 0' }}>
              <span>{item.label}</span>
              <StatusText status={item.status} />
            </li>
          ))}
        </ul>
        {failed && (
          <>
            <Typography.Paragraph type="danger">{failed.detail}</Typography.Paragraph>
            <Button type="primary" autoInsertSpace={false} onClick={() => void run()}>
              重试
            </Button>
          </>
        )}
      </div>
    </div>
  );
}

function StatusText({ status }: { status: HealthCheckStatus }) {
  switch (status) {
    case 'pending':
      return <span style={{ color: '#999' }}>等待中</span>;
    case 'checking':
      return <span>检查中...</span>;
    case 'pass':
      return <span style={{ color: themeColor.success }}>通过</span>;
    case 'fail':
      return <span style={{ color: themeColor.error }}>失败</span>;
  }
}
