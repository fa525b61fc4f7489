import { useState } from 'react';
import { Button, Input } from 'antd';
import { adminLogin } from '@/api/auth';
import { setToken } from '@/host/commands';
import { useAction } from '@/shared/useAction';
import { useAuthStore } from '@/stores/useAuthStore';
import styles from './LoginPage.module.css';

interface Props {
  visible: boolean;
  onClose: () => void;
}

const SIGN_IN = 'sign-in';

function failureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || '网络错误，请重试';
}

export default function AdminLoginDialog({ visible, onClose }: Props) {
  const login = useAuthStore((s) => s.login);
  const [phone, setPhone] = useState('');
  // The password lives only here, never in a store.
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const signingIn = useAction(
    async (_key: typeof SIGN_IN, trimmed: string, secret: string) => {
      const answer = await adminLogin(trimmed, secret);
      if (!answer?.token) return false;
      await setToken(answer.token);
      await login(answer.token);
      return true;
    },
    {
      onDone: (signedIn) => {
        if (!signedIn) setError('登录失败');
      },
      onFailed: (failure) => setError(failureText(failure)),
    },
  );
  const submitting = signingIn.busy;

  if (!visible) return null;

  const submit = async () => {
    if (submitting) return;
    const trimmed = phone.trim();
    if (trimmed === '' || password === '') {
      setError('请输入手机号和密码');
      return;
    }
    setError('');
    await signingIn.run(SIGN_IN, trimmed, password);
  };

  return (
    <div className={styles.overlay} onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className={styles.panel} role="dialog" aria-modal="true" aria-labelledby="admin-login-title">
        <h2 id="admin-login-title">管理员登录</h2>
        <p className={styles.panelSubtitle}>仅限系统管理员使用</p>
        <Input
          autoFocus
          name="admin-phone"
          autoComplete="tel"
          placeholder="手机号"
          aria-label="手机号"
          value={phone}
          onChange={(e) => setPhone(e.target.value)}
          onPressEnter={() => void submit()}
        />
        <Input
          type="password"
          name="admin-password"
          autoComplete="current-password"
          placeholder="密码"
          aria-label="密码"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onPressEnter={() => void submit()}
        />
        {error && (
          <div className={styles.error} role="alert">
            {error}
          </div>
        )}
        <Button type="primary" block autoInsertSpace={false} disabled={submitting} onClick={() => void submit()}>
          {submitting ? '登录中...' : '登 录'}
        </Button>
        <button type="button" className={styles.back} onClick={onClose}>
          返回
        </button>
      </div>
    </div>
  );
}
