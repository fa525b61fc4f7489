// One entrust (proxy-purchase) order: its amounts, its goods and the ingredient audits
// of those goods, where a new photo of an ingredient list starts a re-check.
import { useCallback, useRef } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Button, Card, Descriptions, Empty, Skeleton, Tag, Typography, Upload, message } from 'antd';
import DataTable from '@/components/DataTable';
import { ArrowLeftOutlined, CameraOutlined, FileTextOutlined } from '@ant-design/icons';
import { uploadImage } from '@/api/client';
import { errorText } from '@/shared/failure';
import { formatDateTime, formatMoney } from '@/shared/format';
import { orderStatusLabel } from '@/shared/labels';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { fetchEntrustDetail, fetchIngredientAudits, recheckIngredient } from './api';
import IngredientAuditCard from './IngredientAuditCard';
import { changeColor, entrustDetailColor } from './entrustDetailLabels';
import { withEntrustFallbacks } from './entrustDetailRows';
import { parseRouteId } from './routeId';
import type { EntrustDetail, EntrustItem, IngredientAudit } from './types';
import { themeColor } from '@/shared/themeColors';

const WIDTH = 900;

export default function EntrustDetailPage() {
  const { id: raw } = useParams();
  const id = parseRouteId(raw);
  if (id === null) return <NotFound />;
  // Another id is another order: nothing held for the previous one may show under it.
  return <EntrustDetailView key={id} id={id} />;
}

function NotFound() {
  const navigate = useNavigate();
  return (
    <Card style={{ maxWidth: WIDTH }}>
      <Empty description="未找到该委托单" />
      <div style={{ textAlign: 'center', marginTop: 16 }}>
        <Button autoInsertSpace={false} icon={<ArrowLeftOutlined />} onClick={() => navigate('/orders')}>
          返回列表
        </Button>
      </div>
    </Card>
  );
}

function EntrustDetailView({ id }: { id: number }) {
  const navigate = useNavigate();

  const fetchOrder = useCallback(async () => {
    const reply = await fetchEntrustDetail(String(id));
    return reply === null ? null : withEntrustFallbacks(reply);
  }, [id]);
  const { data: order, loading } = useLoad<EntrustDetail | null>(fetchOrder, {
    initial: null,
    onError: () => void message.error('加载详情失败'),
  });

  // The audits are asked for once the order is settled. A failed first load leaves the audit
  // card hidden and says nothing; a failed reload after a re-check is the re-check's failure.
  const auditFailure = useRef<unknown>(undefined);
  const fetchAudits = useCallback(() => fetchIngredientAudits(id), [id]);
  const audits = useLoad<IngredientAudit[]>(fetchAudits, {
    initial: [],
    enabled: !loading,
    onError: (error) => {
      auditFailure.current = error;
    },
  });
  const reloadAudits = audits.reload;

  // One re-check in flight per offer; each offer's button spins for its own.
  const recheck = useAction(
    async (offerId: number, file: File) => {
      const { url } = await uploadImage(file, 'ingredient');
      await recheckIngredient(offerId, url);
      void message.success('复核完成');
      auditFailure.current = undefined;
      if (!(await reloadAudits({ silent: true })) && auditFailure.current !== undefined) throw auditFailure.current;
    },
    { onFailed: (error) => void message.error(errorText(error, '复核失败')) },
  );

  if (loading) {
    return (
      <Card style={{ maxWidth: WIDTH }}>
        <Skeleton active paragraph={{ rows: 8 }} />
      </Card>
    );
  }
  if (order === null) return <NotFound />;

  const items = order.items ?? [];
  return (
    <div data-testid="entrust-detail" style={{ maxWidth: WIDTH, display: 'flex', flexDirection: 'column', gap: 16 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <Button autoInsertSpace={false} icon={<ArrowLeftOutlined />} onClick={() => navigate('/orders')}>
          返回
        </Button>
        <Typography.Title level={4} style={{ margin: 0 }}>
          <FileTextOutlined /> 委托单详情
        </Typography.Title>
        <Tag color={entrustDetailColor(order.displayStatus)}>
          {order.displayStatus || orderStatusLabel(order.status)}
        </Tag>
      </div>
      <Card title="基本信息">
        <Descriptions column={2}>
          <Descriptions.Item label="订单编号">{order.orderNo}</Descriptions.Item>
          <Descriptions.Item label="标题">{order.title}</Descriptions.Item>
          <Descriptions.Item label="买家">{order.buyerName || '-'}</Descriptions.Item>
          <Descriptions.Item label="手机号">{order.buyerPhone || '-'}</Descriptions.Item>
          <Descriptions.Item label="预估商品金额">{formatMoney(order.estimatedProductPrice)}</Descriptions.Item>
          <Descriptions.Item label="服务费">{formatMoney(order.serviceFee)}</Descriptions.Item>
          <Descriptions.Item label="已付金额">
            <span style={{ color: themeColor.error, fontWeight: 600 }}>{formatMoney(order.paidAmount)}</span>
          </Descriptions.Item>
          <Descriptions.Item label="创建时间">{formatDateTime(order.createdAt)}</Descriptions.Item>
          {order.completedAt && (
            <Descriptions.Item label="完成时间">{formatDateTime(order.completedAt)}</Descriptions.Item>
          )}
        </Descriptions>
      </Card>
      {items.length > 0 && (
        <Card title="商品明细">
          <DataTable<EntrustItem & { position: number }>
            pagination={false}
            rowKey="position"
            dataSource={items.map((item, index) => ({ ...item, position: index + 1 }))}
            columns={[
              { title: '商品', render: (_, item) => item.title || `商品 #${item.position}` },
              { title: '数量', align: 'center', render: (_, item) => `×${item.quantity ?? 1}` },
              {
                title: '单价',
                render: (_, item) =>
                  formatMoney((item.unitPrice ?? item.estimatedProductPrice) as number | string | null | undefined),
              },
              {
                title: '状态',
                render: (_, item) =>
                  item.purchased === true ? <Tag color="green">已采购</Tag> : <Tag color="orange">待采购</Tag>,
              },
            ]}
          />
        </Card>
      )}
      {audits.data.length > 0 && (
        <Card title="配料审核">
          <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
            {audits.data.map((audit) => (
              <AuditBlock
                key={audit.offerId}
                audit={audit}
                rechecking={recheck.isBusy(audit.offerId)}
                onFile={(file) => void recheck.run(audit.offerId, file)}
              />
            ))}
          </div>
        </Card>
      )}
    </div>
  );
}

interface AuditBlockProps {
  audit: IngredientAudit;
  rechecking: boolean;
  onFile: (file: File) => void;
}

function AuditBlock({ audit, rechecking, onFile }: AuditBlockProps) {
  return (
    <div
      data-testid="audit-block"
      style={{
        border: '1px solid #f0f0f0',
        borderRadius: 8,
        padding: 12,
        display: 'flex',
        flexDirection: 'column',
        gap: 8,
      }}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <Typography.Text strong>{`商品 #${audit.offerId}`}</Typography.Text>
        <Upload
          accept="image/*"
          showUploadList={false}
          disabled={rechecking}
          beforeUpload={(file) => {
            onFile(file);
            // The page uploads the file itself, as part of the re-check.
            return false;
          }}
        >
          <Button autoInsertSpace={false} size="small" icon={<CameraOutlined />} loading={rechecking}>
            {audit.recheck ? '再次复核' : '复核配料'}
          </Button>
        </Upload>
      </div>
      {audit.card && (
        <IngredientAuditCard
          status={audit.status}
          riskHigh={audit.riskHigh}
          riskMedium={audit.riskMedium}
          allergen={audit.allergen}
          card={audit.card}
        />
      )}
      {audit.recheck && (
        <div
          style={{
            background: '#f6ffed',
            borderRadius: 6,
            padding: 8,
            display: 'flex',
            flexDirection: 'column',
            gap: 4,
          }}
        >
          <div>
            <span>{`复核记录 — ${audit.recheck.diffSummary || '已复核'}`}</span>
            {audit.recheck.recheckedAt && (
              <span style={{ marginLeft: 8, fontSize: 12, color: '#8c8c8c' }}>{audit.recheck.recheckedAt}</span>
            )}
          </div>
          {audit.recheck.changes.map((change, index) => (
            <div key={index} style={{ fontSize: 12 }}>
              <Tag color={changeColor(change.to)}>{`${change.from ?? ''} → ${change.to ?? ''}`}</Tag>
              {change.name}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
