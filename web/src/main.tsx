import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { ConfigProvider } from 'antd';
import { LoadingOutlined } from '@ant-design/icons';
import zhCN from 'antd/es/locale/zh_CN';
import WorkbenchApp from '@/App';
import { installGlobalHandlers } from '@/globalHandlers';
import { StyleSink } from '@/styleSink';
import { theme } from '@/theme';
// The library's sheet first: the app's own rules win over it at equal specificity. The build links
// the first page's part of it from the page; the rest comes with the shell (App.tsx).
import 'virtual:component-sheet';
import '@/styles/global.css';

installGlobalHandlers();

// The static `message` renders outside the tree below and takes its theme from here.
ConfigProvider.config({ theme });
// A button's own loading spinner slides in and out; when a request ends before
// the slide-in has started, the slide-out never finishes and the spinner stays
// in the button (its name then reads "loading 发送"). A fixed icon has no slide.
const button = { loadingIcon: <LoadingOutlined /> };

const container = document.getElementById('root');
if (container === null) throw new Error('#root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <BrowserRouter>
      <StyleSink>
        {/* The icon prefix is the default one: naming it hands the theme's zero-runtime mode to the icons. */}
        <ConfigProvider locale={zhCN} theme={theme} button={button} iconPrefixCls="anticon">
          <WorkbenchApp />
        </ConfigProvider>
      </StyleSink>
    </BrowserRouter>
  </StrictMode>,
);
