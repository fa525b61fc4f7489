// Buttons inside read exactly as written: the component library would
// otherwise put a space between two Chinese characters ("通 过"). The rest of
// the app's button settings (the loading icon) are kept.
import { useContext, type ReactNode } from 'react';
import { ConfigProvider } from 'antd';

export default function ExactButtons({ children }: { children: ReactNode }) {
  const inherited = useContext(ConfigProvider.ConfigContext).button;
  return <ConfigProvider button={{ ...inherited, autoInsertSpace: false }}>{children}</ConfigProvider>;
}
