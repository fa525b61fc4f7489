// Idle goods that residents published and the station must check before they go on
// sale: the first 50 of them, each to approve and list, or to reject.
import { useState } from 'react';
import { Button, Card, Col, Empty, Image, Modal, Row, Statistic, Tag, Typography, message } from 'antd';
import { CheckOutlined, TagsOutlined } from '@ant-design/icons';
import PageSkeleton from '@/components/PageSkeleton';
import { errorText } from '@/shared/failure';
import { formatDateTime, formatMoney } from '@/shared/format';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { IDLE_PAGE_SIZE, fetchIdlePendingVerify, rejectIdle, verifyIdleAndList } from './api';
import ImageViewer from './ImageViewer';
import { idleFeeText } from './hubLabels';
import { viewableImages } from './hubRows';
import type { IdleVerifyItem } from './types';
import { useHubStation } from './useHubStation';
import { themeColor } from '@/shared/themeColors';

const THUMB = 64;

interface Decision {
  title: string;
  text: (title: string) => string;
  okText: string;
  danger: boolean;
  call: (publicationId: number) => Promise<unknown>;
  success: string;
}

const APPROVE: Decision = {
  title: '确认通过并上架',
  text: (title) => `确定将「${title}」审核通过并上架？`,
  okText: '通过并上架',
  danger: false,
  call: verifyIdleAndList,
  success: '已通过并上架',
};

const REJECT: Decision = {
  title: '确认拒绝',
  text: (title) => `确定拒绝「${title}」？拒绝后住户可重新提交。`,
  okText: '确认拒绝',
  danger: true,
  call: rejectIdle,
  success: '已拒绝',
};

const titleOf = (item: IdleVerifyItem) => item.title || '闲物';

async function fetchFirstPage(): Promise<{ items: IdleVerifyItem[]; total: number }> {
  const reply = await fetchIdlePendingVerify();
  // The first page is all the tab ever lists, whatever the back end sends beyond it.
  return { items: reply.items.slice(0, IDLE_PAGE_SIZE), total: reply.total };
}

export default function IdleVerifyTab() {
  const station = useHubStation();
  const [viewer, setViewer] = useState<string[] | null>(null);
  const [modal, modalHolder] = Modal.useModal();
  // Loading from mount: the first request waits for the station.
  const [answered, setAnswered] = useState(false);

  const list = useLoad(fetchFirstPage, {
    initial: { items: [], total: 0 },
    enabled: station !== null,
    onData: () => setAnswered(true),
    onError: () => {
      setAnswered(true);
      void message.error('加载闲物核验失败');
    },
  });
  const { reload } = list;

  // One decision in flight per entry; the entry's buttons spin while its own runs.
  const decision = useAction((_itemId: number, chosen: Decision, publicationId: number) => chosen.call(publicationId), {
    onDone: (_value, _itemId, chosen) => {
      void message.success(chosen.success);
      void reload();
    },
    onFailed: (error) => void message.error(errorText(error, '操作失败')),
  });
  const { run } = decision;

  const decide = (item: IdleVerifyItem, chosen: Decision) => {
    modal.confirm({
      title: chosen.title,
      content: chosen.text(titleOf(item)),
      okText: chosen.okText,
      cancelText: '取消',
      okButtonProps: { danger: chosen.danger, autoInsertSpace: false },
      cancelButtonProps: { autoInsertSpace: false },
      // The dialog waits for the request and closes after it; its OK button takes no second
      // click meanwhile, and the entry's decision is in flight once.
      onOk: async () => {
        await run(item.id, chosen, item.publicationId ?? item.id);
      },
    });
  };

  const openViewer = (images: IdleVerifyItem['images']) => {
    const shown = viewableImages(images);
    if (shown.length > 0) setViewer(shown);
  };

  if (station === null) return <PageSkeleton type="list" rows={3} />;

  const fee = station.fee;
  const { items, total } = list.data;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      {modalHolder}
      <Row gutter={12}>
        <Col span={12}>
          <Card size="small">
            <Statistic
              title="待验闲物"
              value={total}
              styles={{ content: { color: total > 0 ? themeColor.error : '#8c8c8c' } }}
            />
          </Card>
        </Col>
        <Col span={12}>
          <Card size="small" style={{ height: '100%' }}>
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {`住户发布闲物后通知你，验货后方可上架。核验费 ${idleFeeText(fee)}。`}
            </Typography.Text>
          </Card>
        </Col>
      </Row>
      {list.loading || !answered ? (
        <PageSkeleton type="list" rows={3} />
      ) : items.length === 0 ? (
        <Card>
          <Empty description="暂无待验闲物" />
        </Card>
      ) : (
        <>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            {items.map((item) => (
              <IdleEntry
                key={item.id}
                item={item}
                busy={decision.isBusy(item.id)}
                onView={() => openViewer(item.images)}
                onApprove={() => decide(item, APPROVE)}
                onReject={() => decide(item, REJECT)}
              />
            ))}
          </div>
          <Typography.Text type="secondary" style={{ textAlign: 'center' }}>{`共 ${total} 件`}</Typography.Text>
        </>
      )}
      {viewer !== null && <ImageViewer images={viewer} onClose={() => setViewer(null)} />}
    </div>
  );
}

interface IdleEntryProps {
  item: IdleVerifyItem;
  busy: boolean;
  onView: () => void;
  onApprove: () => void;
  onReject: () => void;
}

function IdleEntry({ item, busy, onView, onApprove, onReject }: IdleEntryProps) {
  const images = item.images ?? [];
  return (
    <div
      data-testid="idle-row"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '12px 16px',
        border: '1px solid #f0f0f0',
        borderRadius: 8,
        background: '#fff',
      }}
    >
      {images.length > 0 ? (
        <span
          data-testid="idle-thumb"
          onClick={onView}
          style={{
            cursor: 'pointer',
            flex: 'none',
            lineHeight: 0,
            width: THUMB,
            height: THUMB,
            overflow: 'hidden',
            borderRadius: 4,
            background: '#f5f5f5',
          }}
        >
          {/* An empty address shows the empty thumbnail, not a broken picture. */}
          <Image
            src={images[0] || undefined}
            width={THUMB}
            height={THUMB}
            preview={false}
            alt={images[0] ? titleOf(item) : ''}
            style={{ objectFit: 'cover', visibility: images[0] ? 'visible' : 'hidden' }}
          />
        </span>
      ) : (
        <div
          style={{
            width: THUMB,
            height: THUMB,
            flex: 'none',
            border: '1px dashed #d9d9d9',
            borderRadius: 4,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            color: '#bfbfbf',
          }}
        >
          <TagsOutlined />
        </div>
      )}
      <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 4 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
          <Typography.Text strong style={{ fontSize: 15 }}>
            {titleOf(item)}
          </Typography.Text>
          <Typography.Text strong style={{ color: themeColor.error }}>
            {formatMoney(item.price)}
          </Typography.Text>
          {item.priceLabel && <Tag color="purple">{item.priceLabel}</Tag>}
          <Tag color="blue">{item.statusLabel}</Tag>
        </div>
        <Typography.Text type="secondary" ellipsis style={{ maxWidth: 400 }}>
          {item.description || '暂无描述'}
        </Typography.Text>
        <div style={{ display: 'flex', gap: 12, fontSize: 12, color: 'rgba(0,0,0,0.45)' }}>
          <span>{`提交人：${item.userName ?? ''}`}</span>
          <span>{formatDateTime(item.createdAt)}</span>
        </div>
      </div>
      <div style={{ display: 'flex', gap: 8, flex: 'none' }}>
        <Button
          autoInsertSpace={false}
          size="small"
          type="primary"
          icon={<CheckOutlined />}
          loading={busy}
          onClick={onApprove}
        >
          通过并上架
        </Button>
        <Button autoInsertSpace={false} size="small" danger loading={busy} onClick={onReject}>
          拒绝
        </Button>
      </div>
    </div>
  );
}
