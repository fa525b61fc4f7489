import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { Button, Collapse, Result } from 'antd';

interface Props {
  children: ReactNode;
  /** A change of it (the page's location) clears a shown failure: the next page renders afresh. */
  resetKey?: unknown;
}

interface State {
  error: Error | null;
  componentStack: string | null;
  /** Bumped by each retry, so the children are mounted anew rather than reused. */
  attempt: number;
}

export default class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: null, attempt: 0 };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error('[ErrorBoundary]', error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  componentDidUpdate(previous: Props, before: State) {
    // Only a failure already shown: one thrown by the page just navigated to stays.
    if (before.error !== null && this.state.error !== null && !Object.is(previous.resetKey, this.props.resetKey))
      this.retry();
  }

  private retry = () => this.setState(({ attempt }) => ({ error: null, componentStack: null, attempt: attempt + 1 }));

  render() {
    const { error, componentStack, attempt } = this.state;
    if (error === null) return <Fragment key={attempt}>{this.props.children}</Fragment>;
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
