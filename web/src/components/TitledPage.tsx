// A page that shows only its title (and its route parameter, where it has one):
// what a route shows until its page is built.
import { Typography } from 'antd';
import { useParams } from 'react-router';

export function titledPage(title: string, param?: string) {
  function TitledPage() {
    const params = useParams();
    const text = param === undefined ? title : `${title} #${params[param] ?? ''}`;
    return (
      <Typography.Title level={3} data-testid="page-title">
        {text}
      </Typography.Title>
    );
  }
  return TitledPage;
}
