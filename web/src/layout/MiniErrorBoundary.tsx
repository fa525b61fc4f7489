import { Component, type ErrorInfo, type ReactNode } from 'react';
import { themeColor } from '@/shared/themeColors';

interface Props {
  name: string;
  children: ReactNode;
}

/** Keeps one failing widget from taking its page down; no retry by design. */
export default class MiniErrorBoundary extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(`[MiniEB:${this.props.name}]`, error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          border: `1px solid ${themeColor.error}`,
          color: themeColor.error,
          padding: '4px 8px',
          borderRadius: 4,
          fontSize: 12,
        }}
      >
        [{this.props.name}] 渲染失败: {error.message}
      </div>
    );
  }
}
