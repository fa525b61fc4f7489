import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button, Collapse, Result } from 'antd';

interface State {
  error: Error | null;
  componentStack: string | null;
}

export default class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error('[ErrorBoundary]', error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  private retry = () => this.setState({ error: null, componentStack: null });

  render() {
    const { error, componentStack } = this.state;
    if (error === null) return this.props.children;
    return (
      <Result
        status="error"
        title="页面遇到错误"
        subTitle={error.message}
        extra={
          <Button type="primary" onClick={this.retry}>
            刷新重试
          </Button>
        }
      >
        {componentStack && (
          <Collapse
            items={[
              {
                key: 'stack',
                label: '组件调用栈',
                children: <pre style={{ whiteSpace: 'pre-wrap', margin: 0 }}>{componentStack}</pre>,
              },
            ]}
          />
        )}
      </Result>
    );
  }
}
