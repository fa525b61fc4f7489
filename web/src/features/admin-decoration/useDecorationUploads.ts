// The editor's image uploads, held by the page so that they outlive the editor, which the
// page's card hides while it loads: a backdrop upload stays busy through a reload, and its
// address still goes into the document when it arrives. A quick entry's image follows its
// entry: moving the entry while its image uploads moves the upload's target with it. An upload
// that ends while a load is on its way goes into that load's document too: the load was asked
// before the image existed.
import { useCallback, useRef } from 'react';
import { message } from 'antd';
import type { UploadFile } from '@/api/client';
import { uploadDecorationImage, uploadQuickEntryImage } from './api';
import { addBanner, isPngFile, moveItem, withQuickEntryImage, type EditableDecoration } from './decoration';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';

export type DecorationUpdate = (doc: EditableDecoration) => EditableDecoration;

/** Where a quick-entry image goes: the entry's position, kept up to date while it uploads. */
interface EntryTarget {
  index: number;
}

type UploadKey = 'backdrop' | 'people' | `banner:${number}` | `entry:${number}`;

export interface DecorationUploads {
  backdropBusy: boolean;
  peopleBusy: boolean;
  uploadBackdrop: (file: UploadFile) => void;
  uploadPeople: (file: UploadFile) => void;
  uploadBanner: (file: UploadFile) => void;
  uploadEntryImage: (index: number, file: UploadFile) => void;
  /** Swaps the quick entry with its neighbour, and any upload on its way to either. */
  moveEntry: (index: number, step: -1 | 1, count: number) => void;
  /** A load of the document is asked: the uploads that end from now on are kept for its reply. */
  loadAsked: () => void;
  /** The loaded document with the images uploaded since it was asked. */
  withUploads: (loaded: EditableDecoration) => EditableDecoration;
}

export function useDecorationUploads(edit: (update: DecorationUpdate) => void): DecorationUploads {
  // Banners and entries show no busy state: each of their uploads is its own request.
  const sequence = useRef(0);
  const targets = useRef(new Set<EntryTarget>());
  const sinceAsked = useRef<DecorationUpdate[]>([]);
  const place = (update: DecorationUpdate) => {
    sinceAsked.current.push(update);
    edit(update);
  };
  const loadAsked = useCallback(() => {
    sinceAsked.current = [];
  }, []);
  const withUploads = useCallback((loaded: EditableDecoration) => {
    const updates = sinceAsked.current;
    sinceAsked.current = [];
    return updates.reduce((doc, update) => update(doc), loaded);
  }, []);

  const uploads = useAction(
    async (key: UploadKey, file: UploadFile, target: EntryTarget | undefined) => {
      try {
        return await (key.startsWith('entry:') ? uploadQuickEntryImage(file) : uploadDecorationImage(file));
      } finally {
        if (target !== undefined) targets.current.delete(target);
      }
    },
    {
      onDone: (url, key, _file, target) => {
        if (key === 'backdrop') {
          place((d) => ({ ...d, backdropImageUrl: url }));
          void message.success('底图已上传');
        } else if (key === 'people') {
          place((d) => ({ ...d, peopleLayerImageUrl: url }));
          void message.success('人物图层已上传');
        } else if (target === undefined) {
          place((d) => ({ ...d, heroBanners: addBanner(d.heroBanners, url) }));
          void message.success('轮播图已添加');
        } else {
          const { index } = target;
          place((d) => ({
            ...d,
            quickEntries: d.quickEntries.map((e, i) => (i === index ? withQuickEntryImage(e, url) : e)),
          }));
          void message.success('入口图片已上传');
        }
      },
      onFailed: (error, key) => {
        const prefix = key === 'backdrop' ? '底图上传失败: ' : key === 'people' ? '人物图层上传失败: ' : '上传失败: ';
        void message.error(failureText(prefix, error));
      },
    },
  );

  return {
    backdropBusy: uploads.isBusy('backdrop'),
    peopleBusy: uploads.isBusy('people'),
    uploadBackdrop: (file) => void uploads.run('backdrop', file, undefined),
    uploadPeople: (file) => {
      if (!isPngFile(file)) {
        void message.warning('人物图层仅支持 PNG 格式');
        return;
      }
      void uploads.run('people', file, undefined);
    },
    uploadBanner: (file) => void uploads.run(`banner:${++sequence.current}`, file, undefined),
    uploadEntryImage: (index, file) => {
      const target = { index };
      targets.current.add(target);
      void uploads.run(`entry:${++sequence.current}`, file, target);
    },
    moveEntry: (index, step, count) => {
      const other = index + step;
      if (index < 0 || index >= count || other < 0 || other >= count) return;
      for (const target of targets.current) {
        if (target.index === index) target.index = other;
        else if (target.index === other) target.index = index;
      }
      edit((d) => ({ ...d, quickEntries: [...moveItem(d.quickEntries, index, step)] }));
    },
    loadAsked,
    withUploads,
  };
}
