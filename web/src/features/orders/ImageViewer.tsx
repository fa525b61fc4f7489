// A layer over the whole window with all images of one entry; a click on the
// backdrop or the close button closes it, a click on an image does not.
import type { MouseEvent } from 'react';
import { Button } from 'antd';

const stop = (event: MouseEvent) => event.stopPropagation();

export default function ImageViewer({ images, onClose }: { images: string[]; onClose: () => void }) {
  return (
    <div
      data-testid="image-viewer"
      onClick={onClose}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 1000,
        background: 'rgba(0,0,0,0.85)',
        display: 'flex',
        flexWrap: 'wrap',
        alignItems: 'center',
        justifyContent: 'center',
        alignContent: 'center',
        gap: 12,
        overflow: 'auto',
      }}
    >
      {images.map((src, index) => (
        <img
          key={`${index}-${src}`}
          src={src}
          alt={`图片 ${index + 1}`}
          onClick={stop}
          style={{ maxWidth: '80vw', maxHeight: '80vh' }}
        />
      ))}
      <Button
        autoInsertSpace={false}
        type="primary"
        danger
        onClick={(event) => {
          event.stopPropagation();
          onClose();
        }}
        style={{ position: 'fixed', top: 16, right: 16 }}
      >
        关闭
      </Button>
    </div>
  );
}
