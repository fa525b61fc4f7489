// Buttons of these pages read exactly as written: the component library would
// otherwise put a space between two Chinese characters ("通 过").
import type { ReactNode } from 'react';
import { ConfigProvider } from 'antd';

export default function ExactButtons({ children }: { children: ReactNode }) {
  return <ConfigProvider button={{ autoInsertSpace: false }}>{children}</ConfigProvider>;
}
