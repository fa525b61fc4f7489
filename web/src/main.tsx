import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';
import WorkbenchApp from '@/App';
import { installGlobalHandlers } from '@/globalHandlers';
import '@/styles/global.css';

installGlobalHandlers();
dayjs.locale('zh-cn');

const container = document.getElementById('root');
if (container === null) throw new Error('#root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <BrowserRouter>
      <ConfigProvider locale={zhCN} theme={{ token: { colorPrimary: '#1677ff', borderRadius: 6 } }}>
        <WorkbenchApp />
      </ConfigProvider>
    </BrowserRouter>
  </StrictMode>,
);
