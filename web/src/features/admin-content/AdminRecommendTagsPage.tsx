import { titledPage } from '@/components/TitledPage';

export default titledPage('推荐标签');
