import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Table, message, type TableColumnsType } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { fetchEntryConfig, type EntryConfigItem } from './api';
import { failureText } from '@/shared/failure';

const COLUMNS: TableColumnsType<EntryConfigItem> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '入口标识', dataIndex: 'entryKey' },
  { title: '显示名称', dataIndex: 'displayName' },
  { title: '业务范围', dataIndex: 'scope', width: 80 },
  { title: '区域编号', dataIndex: 'regionId', width: 80 },
  { title: '排序', dataIndex: 'sort', width: 60 },
  { title: '图片', dataIndex: 'imageUrl', width: 120, ellipsis: true },
  { title: '顶部文字', dataIndex: 'topText', width: 100, ellipsis: true },
];

export default function AdminEntryConfigPage() {
  const [items, setItems] = useState<EntryConfigItem[]>([]);
  const [loading, setLoading] = useState(true);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      setItems(await fetchEntryConfig());
    } catch (error) {
      void message.error(failureText('加载入口配置失败: ', error));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  return (
    <Card
      title="入口配置"
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void reload()}>
          刷新
        </Button>
      }
    >
      <Table<EntryConfigItem>
        rowKey="id"
        loading={loading}
        columns={COLUMNS}
        dataSource={items}
        pagination={false}
        locale={{ emptyText: '暂无入口配置' }}
      />
    </Card>
  );
}
