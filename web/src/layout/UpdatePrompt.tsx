// Offers a newer version: asked once a short while after login, and whenever the host
// announces one. Confirming starts the install; the dialog stays busy until the host answers.
// A program the system's package manager installed only hears that the package manager has it.
import { useEffect } from 'react';
import { Modal } from 'antd';
import { listen, type UnlistenFn } from '@/host/event';
import { checkUpdate, getUpdateChannel, installUpdate } from '@/host/commands';

const UPDATE_CHECK_DELAY_MS = 10_000;

function UpdateQuestion({ version }: { version: string }) {
  return (
    <div>
      <p>
        发现新版本 <strong>{`v${version}`}</strong>
      </p>
      <p>是否立即更新？更新完成后应用将自动重启。</p>
    </div>
  );
}

const PACKAGE_UPDATE_TEXT =
  '此程序由系统的软件包管理器安装，新版本也请通过它安装（例如 sudo apt update && sudo apt upgrade）。';

function PackageNotice({ version }: { version: string }) {
  return (
    <div>
      <p>
        发现新版本 <strong>{`v${version}`}</strong>
      </p>
      <p>{PACKAGE_UPDATE_TEXT}</p>
    </div>
  );
}

export function UpdatePrompt() {
  const [modal, modalHolder] = Modal.useModal();

  useEffect(() => {
    let disposed = false;
    const releases: UnlistenFn[] = [];

    const offer = (version: string) => {
      if (disposed) return;
      modal.confirm({
        title: '发现新版本',
        content: <UpdateQuestion version={version} />,
        okText: '立即更新',
        cancelText: '稍后',
        // The returned promise keeps the button busy; settling it closes the dialog.
        onOk: () =>
          installUpdate().catch((error: unknown) => {
            console.error('[Updater] 安装失败:', error);
          }),
      });
    };
    const tell = (version: string) => {
      if (disposed) return;
      modal.info({ title: '发现新版本', content: <PackageNotice version={version} />, okText: '知道了' });
    };
    const prompt = (version: string) => {
      void getUpdateChannel().then((channel) => (channel === 'package' ? tell : offer)(version));
    };

    const timer = setTimeout(() => {
      checkUpdate().then(
        (result) => {
          if (result && result !== 'latest') prompt(result);
        },
        (error: unknown) => console.error('[Updater] 检查失败:', error),
      );
    }, UPDATE_CHECK_DELAY_MS);

    // A registration that resolves after unmount is released at once. A failed one
    // is left to the global handler of unhandled rejections.
    const keep = (registration: Promise<UnlistenFn>) => {
      void registration.then((release) => {
        if (disposed) release();
        else releases.push(release);
      });
    };
    keep(listen<string>('update-available', (event) => prompt(event.payload)));
    keep(listen('update-status', () => {}));

    return () => {
      disposed = true;
      clearTimeout(timer);
      for (const release of releases.splice(0)) release();
    };
  }, [modal]);

  return modalHolder;
}
