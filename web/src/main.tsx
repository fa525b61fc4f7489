import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { ConfigProvider } from 'antd';
import { LoadingOutlined } from '@ant-design/icons';
import zhCN from 'antd/es/locale/zh_CN';
import WorkbenchApp from '@/App';
import { installGlobalHandlers } from '@/globalHandlers';
import '@/styles/global.css';

installGlobalHandlers();

const theme = { token: { colorPrimary: '#1677ff', borderRadius: 6 } };
// A button's own loading spinner slides in and out; when a request ends before
// the slide-in has started, the slide-out never finishes and the spinner stays
// in the button (its name then reads "loading 发送"). A fixed icon has no slide.
const button = { loadingIcon: <LoadingOutlined /> };

const container = document.getElementById('root');
if (container === null) throw new Error('#root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <BrowserRouter>
      <ConfigProvider locale={zhCN} theme={theme} button={button}>
        <WorkbenchApp />
      </ConfigProvider>
    </BrowserRouter>
  </StrictMode>,
);
