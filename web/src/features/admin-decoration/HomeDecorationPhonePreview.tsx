// The home page as a phone shows it, drawn from the document being edited. Images are
// <img> elements, never CSS backgrounds, so an address cannot change the style sheet;
// texts are rendered as text.
import type { CSSProperties } from 'react';
import { resolveAssetUrl } from '@/api/client';
import type { EditableDecoration } from './decoration';
import { themeColor } from '@/shared/themeColors';

export interface HomeDecorationPhonePreviewProps {
  config: EditableDecoration;
}

const src = (url: string) => resolveAssetUrl(url) ?? undefined;

const block: CSSProperties = { background: '#fff', margin: '8px 12px', padding: 12 };
const heading: CSSProperties = { fontWeight: 600, fontSize: 14, margin: '12px 12px 4px' };

export default function HomeDecorationPhonePreview({ config }: HomeDecorationPhonePreviewProps) {
  const banner = config.heroBanners[0]?.imageUrl;
  const entries = config.quickEntries.filter((entry) => entry.enabled);
  const actions = config.moreActions.filter((action) => action.enabled);
  return (
    <div
      data-testid="phone-preview"
      style={{
        width: 320,
        minHeight: 600,
        borderRadius: 24,
        background: '#f5f5f5',
        overflow: 'hidden',
        border: '1px solid #e8e8e8',
      }}
    >
      <div style={{ height: 24, background: '#1f1f1f' }} />
      {banner && (
        <img
          alt="轮播图"
          src={src(banner)}
          style={{ display: 'block', width: '100%', height: 160, objectFit: 'cover' }}
        />
      )}
      <div style={{ background: '#fff', padding: 12 }}>
        <div style={{ fontSize: 18, fontWeight: 700 }}>{config.heroTitle}</div>
        <div style={{ fontSize: 12, color: '#8c8c8c' }}>{config.heroSubtitle}</div>
      </div>
      <div style={{ ...block, borderRadius: 8, padding: 0, overflow: 'hidden' }}>
        <div style={{ position: 'relative', height: 140, background: '#e6f4ea' }}>
          {config.backdropImageUrl && (
            <img
              alt="底图"
              src={src(config.backdropImageUrl)}
              style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', objectFit: 'cover' }}
            />
          )}
          {config.peopleLayerImageUrl ? (
            <img
              alt="人物图层"
              src={src(config.peopleLayerImageUrl)}
              style={{ position: 'absolute', right: 0, bottom: 0, height: '90%', objectFit: 'contain' }}
            />
          ) : (
            <span style={{ position: 'absolute', right: 8, bottom: 8, color: '#8c8c8c', fontSize: 12 }}>
              未上传人物图层
            </span>
          )}
        </div>
      </div>
      <div style={heading}>快捷入口</div>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, padding: '0 12px' }}>
        {entries.map((entry, index) => (
          <div
            key={`${entry.key}-${index}`}
            data-testid="preview-entry"
            style={{
              flex: '1 0 30%',
              minWidth: 80,
              background: '#fff',
              borderRadius: 8,
              padding: 8,
              textAlign: 'center',
            }}
          >
            {entry.imageUrl ? (
              <img alt={entry.label} src={src(entry.imageUrl)} style={{ width: 40, height: 40, objectFit: 'cover' }} />
            ) : (
              <div
                style={{
                  width: 40,
                  height: 40,
                  margin: '0 auto',
                  background: '#d9d9d9',
                  borderRadius: 4,
                  lineHeight: '40px',
                  color: '#fff',
                }}
              >
                {Array.from(entry.label)[0] ?? ''}
              </div>
            )}
            <div style={{ fontSize: 13 }}>{entry.label}</div>
            {entry.topText && <div style={{ fontSize: 11, color: '#8c8c8c' }}>{entry.topText}</div>}
          </div>
        ))}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', margin: '12px 12px 4px' }}>
        <span style={{ fontWeight: 600 }}>{config.highlightsTitle}</span>
        <span style={{ color: themeColor.primary }}>{config.highlightsMoreText}</span>
      </div>
      <div style={heading}>更多功能</div>
      {actions.map((action, index) => (
        <div
          key={`${action.action}-${index}`}
          data-testid="preview-action"
          style={{ ...block, display: 'flex', justifyContent: 'space-between', margin: '4px 12px' }}
        >
          <span>{action.label}</span>
          <span style={{ color: '#8c8c8c' }}>{action.desc}</span>
        </div>
      ))}
    </div>
  );
}
