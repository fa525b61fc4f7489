import { useEffect, useState } from 'react';
import { Layout, Typography } from 'antd';
import { invoke } from '@/host/ipc';
import { isMacPlatform } from '@/host/platform';

type Version = { state: 'loading' } | { state: 'ok'; value: string } | { state: 'error'; text: string };

export default function App() {
  const [version, setVersion] = useState<Version>({ state: 'loading' });

  useEffect(() => {
    let live = true;
    invoke<string>('get_app_version').then(
      (value) => live && setVersion({ state: 'ok', value }),
      (error: unknown) => live && setVersion({ state: 'error', text: String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    // Only macOS has a notification permission to ask about; elsewhere the
    // module is never loaded.
    if (!isMacPlatform()) return;
    import('@/host/notification')
      .then((notification) => notification.isPermissionGranted())
      .catch((error: unknown) => console.warn('[notification] permission query failed:', error));
  }, []);

  return (
    <Layout style={{ minHeight: '100vh' }}>
      <Layout.Content style={{ padding: 24 }}>
        <Typography.Title level={3}>Quenmar</Typography.Title>
        <Typography.Paragraph>
          版本号：
          {version.state === 'ok' && <span data-testid="app-version">{version.value}</span>}
          {version.state === 'error' && (
            <Typography.Text type="danger" data-testid="app-version-error">
              {version.text}
            </Typography.Text>
          )}
        </Typography.Paragraph>
      </Layout.Content>
    </Layout>
  );
}
