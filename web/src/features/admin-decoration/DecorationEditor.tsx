// The structured editor: one small card per part of the home page. Every edit changes
// only the document in memory; an upload (the page's) stores the image file and puts its address in.
import type { ReactNode } from 'react';
import {
  Badge,
  Button,
  Card,
  Col,
  Empty,
  Image,
  Input,
  InputNumber,
  Popconfirm,
  Row,
  Space,
  Switch,
  Tooltip,
  Typography,
  Upload,
} from 'antd';
import {
  ArrowDownOutlined,
  ArrowUpOutlined,
  DeleteOutlined,
  PictureOutlined,
  PlusOutlined,
  SaveOutlined,
  SendOutlined,
  UploadOutlined,
} from '@ant-design/icons';
import { resolveAssetUrl, type UploadFile } from '@/api/client';
import type { DecorationUpdate, DecorationUploads } from './useDecorationUploads';
import {
  addMoreAction,
  moveItem,
  removeBanner,
  removeMoreAction,
  sortFromInput,
  updateAt,
  type DecorationText,
  type EditableDecoration,
  type MoreAction,
  type QuickEntry,
} from './decoration';

export interface DecorationEditorProps {
  doc: EditableDecoration;
  onChange: (update: DecorationUpdate) => void;
  /** The uploads, held by the page. */
  uploads: DecorationUploads;
  note: string;
  onNoteChange: (note: string) => void;
  saving: boolean;
  publishing: boolean;
  onSave: () => void;
  onPublish: () => void;
}

const src = (url: string) => resolveAssetUrl(url) ?? undefined;
const label = { fontWeight: 500, display: 'block', marginBottom: 4 } as const;
const row = {
  display: 'flex',
  alignItems: 'center',
  gap: 8,
  padding: '8px 0',
  borderBottom: '1px solid #f0f0f0',
} as const;

/** A button that opens the file chooser; the chosen file goes to onFile, never to a list. */
function ImagePicker({
  accept,
  onFile,
  children,
}: {
  accept: string;
  onFile: (file: UploadFile) => void;
  children: ReactNode;
}) {
  return (
    <Upload
      accept={accept}
      showUploadList={false}
      beforeUpload={(file) => {
        onFile(file);
        return Upload.LIST_IGNORE;
      }}
    >
      {children}
    </Upload>
  );
}

function MoveButtons({ index, count, onMove }: { index: number; count: number; onMove: (step: -1 | 1) => void }) {
  return (
    <>
      <Tooltip title="上移">
        <Button
          size="small"
          aria-label="上移"
          icon={<ArrowUpOutlined />}
          disabled={index === 0}
          onClick={() => onMove(-1)}
        />
      </Tooltip>
      <Tooltip title="下移">
        <Button
          size="small"
          aria-label="下移"
          icon={<ArrowDownOutlined />}
          disabled={index === count - 1}
          onClick={() => onMove(1)}
        />
      </Tooltip>
    </>
  );
}

const TEXT_FIELDS: { field: DecorationText; title: string; placeholder: string; area?: boolean }[] = [
  { field: 'heroTitle', title: '主标题 (heroTitle)', placeholder: '首页主标题' },
  { field: 'guideTitle', title: '引导标题 (guideTitle)', placeholder: '引导区标题' },
  { field: 'heroSubtitle', title: '副标题 (heroSubtitle)', placeholder: '首页副标题', area: true },
  { field: 'guideText', title: '引导文案 (guideText)', placeholder: '引导区文案', area: true },
  { field: 'highlightsTitle', title: '看点标题 (highlightsTitle)', placeholder: '看点区标题' },
  { field: 'highlightsMoreText', title: '看点更多文案 (highlightsMoreText)', placeholder: '右上角更多按钮文案' },
];

export default function DecorationEditor({
  doc,
  onChange,
  uploads,
  note,
  onNoteChange,
  saving,
  publishing,
  onSave,
  onPublish,
}: DecorationEditorProps) {
  const set = (patch: Partial<EditableDecoration>) => onChange((d) => ({ ...d, ...patch }));
  const setEntry = (index: number, patch: Partial<QuickEntry>) =>
    onChange((d) => ({ ...d, quickEntries: updateAt(d.quickEntries, index, patch) }));
  const setAction = (index: number, patch: Partial<MoreAction>) =>
    onChange((d) => ({ ...d, moreActions: updateAt(d.moreActions, index, patch) }));

  return (
    <Space orientation="vertical" size={16} style={{ display: 'flex', maxWidth: 780 }}>
      <Card size="small" title="主视觉文案">
        <Row gutter={[16, 12]}>
          {TEXT_FIELDS.map(({ field, title, placeholder, area }) => (
            <Col span={12} key={field}>
              <label htmlFor={`decoration-${field}`} style={label}>
                {title}
              </label>
              {area ? (
                <Input.TextArea
                  id={`decoration-${field}`}
                  rows={2}
                  placeholder={placeholder}
                  value={doc[field]}
                  onChange={(e) => set({ [field]: e.target.value })}
                />
              ) : (
                <Input
                  id={`decoration-${field}`}
                  placeholder={placeholder}
                  value={doc[field]}
                  onChange={(e) => set({ [field]: e.target.value })}
                />
              )}
            </Col>
          ))}
        </Row>
      </Card>

      <Card size="small" title="底图 & 人物层">
        <Row gutter={16}>
          <Col span={12}>
            <span style={label}>全页底图 (backdropImageUrl)</span>
            {doc.backdropImageUrl ? (
              <Image
                alt="全页底图"
                width={200}
                src={src(doc.backdropImageUrl)}
                style={{ maxHeight: 120, objectFit: 'cover' }}
              />
            ) : (
              <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="未设置（使用默认庭院图）" />
            )}
            <Space style={{ marginTop: 8 }}>
              <ImagePicker accept="image/*" onFile={uploads.uploadBackdrop}>
                <Button icon={<UploadOutlined />} loading={uploads.backdropBusy}>
                  选择并上传底图
                </Button>
              </ImagePicker>
              {doc.backdropImageUrl && (
                <Button size="small" danger onClick={() => set({ backdropImageUrl: '' })}>
                  移除底图
                </Button>
              )}
            </Space>
          </Col>
          <Col span={12}>
            <span style={label}>
              人物图层 (peopleLayerImageUrl) <Badge count="PNG" color="orange" />
            </span>
            {doc.peopleLayerImageUrl ? (
              <Image
                alt="人物图层"
                width={200}
                src={src(doc.peopleLayerImageUrl)}
                style={{ maxHeight: 120, objectFit: 'contain' }}
              />
            ) : (
              <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="未上传人物图层" />
            )}
            <Space style={{ marginTop: 8 }}>
              <ImagePicker accept="image/png,.png" onFile={uploads.uploadPeople}>
                <Button icon={<UploadOutlined />} loading={uploads.peopleBusy}>
                  选择并上传人物图层 (PNG)
                </Button>
              </ImagePicker>
              {doc.peopleLayerImageUrl && (
                <Button size="small" danger onClick={() => set({ peopleLayerImageUrl: '' })}>
                  移除人物图层
                </Button>
              )}
            </Space>
          </Col>
        </Row>
      </Card>

      <Card
        size="small"
        title={`轮播图 (heroBanners) · ${doc.heroBanners.length} 张`}
        extra={
          <ImagePicker accept="image/*" onFile={uploads.uploadBanner}>
            <Button type="primary" size="small" icon={<PlusOutlined />}>
              新增轮播图
            </Button>
          </ImagePicker>
        }
      >
        {doc.heroBanners.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无轮播图" />
        ) : (
          doc.heroBanners.map((banner, index) => (
            <div key={`${banner.id}-${index}`} role="group" aria-label={`轮播图 ${index + 1}`} style={row}>
              <Image
                alt={`轮播图 ${index + 1}`}
                width={80}
                height={50}
                src={src(banner.imageUrl)}
                style={{ objectFit: 'cover' }}
              />
              <Typography.Text ellipsis style={{ flex: 1, minWidth: 0 }}>
                {banner.imageUrl}
              </Typography.Text>
              <Typography.Text type="secondary">排序: {banner.sort}</Typography.Text>
              <MoveButtons
                index={index}
                count={doc.heroBanners.length}
                onMove={(step) => onChange((d) => ({ ...d, heroBanners: [...moveItem(d.heroBanners, index, step)] }))}
              />
              <Popconfirm
                title="确认删除此轮播图？"
                onConfirm={() => onChange((d) => ({ ...d, heroBanners: removeBanner(d.heroBanners, index) }))}
              >
                <Button size="small" danger aria-label="删除" icon={<DeleteOutlined />} />
              </Popconfirm>
            </div>
          ))
        )}
      </Card>

      <Card size="small" title={`快捷入口 (quickEntries) · ${doc.quickEntries.length} 个`}>
        {doc.quickEntries.map((entry, index) => {
          const title = entry.label || entry.key || `入口 ${index + 1}`;
          return (
            <div key={index} role="group" aria-label={title} style={{ ...row, flexWrap: 'wrap' }}>
              <Typography.Text strong style={{ width: 80 }} ellipsis>
                {title}
              </Typography.Text>
              <Input
                style={{ width: 90 }}
                placeholder="key"
                value={entry.key}
                onChange={(e) => setEntry(index, { key: e.target.value })}
              />
              <Input
                style={{ width: 100 }}
                placeholder="名称"
                value={entry.label}
                onChange={(e) => setEntry(index, { label: e.target.value })}
              />
              <Input
                style={{ width: 100 }}
                placeholder="顶部文案"
                value={entry.topText}
                onChange={(e) => setEntry(index, { topText: e.target.value })}
              />
              <InputNumber
                style={{ width: 80 }}
                placeholder="排序"
                value={entry.sort}
                onChange={(value) => setEntry(index, { sort: sortFromInput(value) })}
              />
              <Switch aria-label="启用" checked={entry.enabled} onChange={(on) => setEntry(index, { enabled: on })} />
              {entry.imageUrl && (
                <Image alt={title} width={36} height={36} src={src(entry.imageUrl)} style={{ objectFit: 'cover' }} />
              )}
              <ImagePicker accept="image/*" onFile={(file) => uploads.uploadEntryImage(index, file)}>
                <Button size="small" icon={<PictureOutlined />}>
                  {entry.imageUrl ? '更换图' : '上传图'}
                </Button>
              </ImagePicker>
              <MoveButtons
                index={index}
                count={doc.quickEntries.length}
                onMove={(step) => uploads.moveEntry(index, step, doc.quickEntries.length)}
              />
            </div>
          );
        })}
      </Card>

      <Card
        size="small"
        title={`更多功能 (moreActions) · ${doc.moreActions.length} 个`}
        extra={
          <Button
            size="small"
            icon={<PlusOutlined />}
            onClick={() => onChange((d) => ({ ...d, moreActions: addMoreAction(d.moreActions, Date.now()) }))}
          >
            新增
          </Button>
        }
      >
        {doc.moreActions.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无更多功能项" />
        ) : (
          doc.moreActions.map((action, index) => (
            <div key={index} role="group" aria-label={`更多功能 ${index + 1}`} style={{ ...row, flexWrap: 'wrap' }}>
              <Input
                style={{ width: 120 }}
                placeholder="动作标识"
                value={action.action}
                onChange={(e) => setAction(index, { action: e.target.value })}
              />
              <Input
                style={{ width: 120 }}
                placeholder="功能名称"
                value={action.label}
                onChange={(e) => setAction(index, { label: e.target.value })}
              />
              <Input
                style={{ width: 160 }}
                placeholder="功能说明 (desc)"
                value={action.desc}
                onChange={(e) => setAction(index, { desc: e.target.value })}
              />
              <InputNumber
                style={{ width: 80 }}
                placeholder="排序"
                value={action.sort}
                onChange={(value) => setAction(index, { sort: sortFromInput(value) })}
              />
              <Switch aria-label="启用" checked={action.enabled} onChange={(on) => setAction(index, { enabled: on })} />
              <MoveButtons
                index={index}
                count={doc.moreActions.length}
                onMove={(step) => onChange((d) => ({ ...d, moreActions: [...moveItem(d.moreActions, index, step)] }))}
              />
              <Popconfirm
                title="确认删除？"
                onConfirm={() => onChange((d) => ({ ...d, moreActions: removeMoreAction(d.moreActions, index) }))}
              >
                <Button size="small" danger aria-label="删除" icon={<DeleteOutlined />} />
              </Popconfirm>
            </div>
          ))
        )}
      </Card>

      <Card size="small" title="生效操作">
        <label htmlFor="decoration-note" style={{ ...label, fontWeight: 400 }}>
          生效说明
        </label>
        <Input.TextArea
          id="decoration-note"
          rows={2}
          style={{ maxWidth: 400 }}
          placeholder="本次生效说明，例如：首页春季活动版头上线"
          value={note}
          onChange={(e) => onNoteChange(e.target.value)}
        />
        <Space style={{ display: 'flex', marginTop: 12 }}>
          <Button type="primary" icon={<SaveOutlined />} loading={saving} onClick={onSave}>
            保存草稿
          </Button>
          <Button type="primary" danger icon={<SendOutlined />} loading={publishing} onClick={onPublish}>
            发布到首页
          </Button>
        </Space>
      </Card>
    </Space>
  );
}
