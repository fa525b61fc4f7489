import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router';
import type { RoleId } from '@/api/auth';
import { useAuthStore } from '@/stores/useAuthStore';
import { Forbidden, FullPageSpin, loginPathFor } from '@/layout/AuthGuard';

export default function RoleGuard({ roles: allowed, children }: { roles: readonly RoleId[]; children: ReactNode }) {
  const loading = useAuthStore((s) => s.loading);
  const isLoggedIn = useAuthStore((s) => s.isLoggedIn);
  const roles = useAuthStore((s) => s.roles);
  const { pathname } = useLocation();

  if (loading) return <FullPageSpin />;
  if (!isLoggedIn) return <Navigate to={loginPathFor(pathname)} replace />;
  if (!roles.some((role) => allowed.includes(role))) return <Forbidden subtitle="当前账号角色无权访问该页面。" />;
  return <>{children}</>;
}
