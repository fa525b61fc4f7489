import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router';
import { Button, Result, Spin } from 'antd';
import type { RoleId } from '@/api/auth';
import { useAuthStore } from '@/stores/useAuthStore';

export const WORKBENCH_ROLES: readonly RoleId[] = [
  'station_master',
  'platform_admin',
  'community_manager',
  'region_operator',
];

export function FullPageSpin() {
  return (
    <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <Spin size="large" description="加载中...">
        {/* Spin shows its text only around content. */}
        <div style={{ width: 120, height: 80 }} />
      </Spin>
    </div>
  );
}

export function Forbidden({ subtitle }: { subtitle: string }) {
  const logout = useAuthStore((s) => s.logout);
  return (
    <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <Result
        status="403"
        title="无访问权限"
        subTitle={subtitle}
        extra={
          <Button type="primary" onClick={() => void logout()}>
            退出登录
          </Button>
        }
      />
    </div>
  );
}

/** Where a guard sends a visitor without a session: the path only, never the query. */
export function loginPathFor(pathname: string): string {
  return `/login?redirect=${encodeURIComponent(pathname)}`;
}

export default function AuthGuard({ children }: { children: ReactNode }) {
  const loading = useAuthStore((s) => s.loading);
  const isLoggedIn = useAuthStore((s) => s.isLoggedIn);
  const roles = useAuthStore((s) => s.roles);
  const { pathname } = useLocation();

  if (loading) return <FullPageSpin />;
  if (!isLoggedIn) return <Navigate to={loginPathFor(pathname)} replace />;
  if (!roles.some((role) => WORKBENCH_ROLES.includes(role))) {
    return <Forbidden subtitle="当前账号未开通站长或超管权限，无法使用Quenmar。请使用授权账号扫码登录。" />;
  }
  return <>{children}</>;
}
